# The chat-service core: shared by velora-devserver and the in-process tests.
velora_module(NAME velora_chat_core DIRS ${CMAKE_CURRENT_SOURCE_DIR}/core DEPS velora_base Qt6::Sql)
