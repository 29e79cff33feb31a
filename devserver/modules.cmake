# The chat-service core: shared by velora-devserver and the in-process tests.
velora_module(NAME velora_chat_core DIRS ${CMAKE_CURRENT_SOURCE_DIR}/core DEPS velora_base velora_chat_sdk Qt6::Sql)
# The loopback services (REST API, file server, object store, content host,
# control API, chat gateway), as a library so tests can run them in process too.
velora_module(NAME velora_devserver_lib DIRS ${CMAKE_CURRENT_SOURCE_DIR}/server
  DEPS velora_base velora_chat_core Qt6::HttpServer Qt6::WebSockets Qt6::Sql OpenSSL::Crypto)
