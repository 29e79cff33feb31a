# The client's modules above the base. Static libraries may depend on each
# other in a cycle where a lower layer calls an interface a higher one fills.
velora_module(NAME velora_storage DIRS core/storage DEPS velora_base)
velora_module(NAME velora_network DIRS core/network DEPS velora_base velora_storage)
velora_module(NAME velora_state DIRS platform/state DEPS velora_base)
velora_module(NAME velora_router DIRS platform/router app/routes DEPS velora_base velora_state)
velora_module(NAME velora_windows
  DIRS platform/windows
  GLOBS shared/services/desktop_window_manager.* shared/services/window_controller_extention.*
        shared/utils/desktop_auth_window_util.*
        features/chat/presentation/widgets/shared_widgets/bubble_content/audio_message.*
  DEPS velora_base Qt6::Multimedia)
velora_module(NAME velora_chat_sdk DIRS platform/chat_sdk DEPS velora_base Qt6::Sql Qt6::WebSockets QCoro6::WebSockets)
# The shared domain model: records every feature sees, over the SDK records.
velora_module(NAME velora_domain
  DIRS features/chat/data/domain features/conversation/data/domain features/contacts/data/domain
  GLOBS features/contacts/utils/friend_remark_util.* features/call/application/call_peer_heartbeat.*
  DEPS velora_base velora_storage velora_chat_sdk PkgConfig::ICU)
# Call support beside the heartbeat (which the domain model carries).
velora_module(NAME velora_call DIRS features/call EXCLUDE "call_peer_heartbeat"
  DEPS velora_base velora_domain velora_chat_sdk)
# The app lock: its state first (the IM core unlocks before a forced sign-out).
velora_module(NAME velora_lock DIRS app/lock
  DEPS velora_base velora_state velora_storage velora_router velora_windows velora_shell)
# The contacts feature's REST calls.
velora_module(NAME velora_contacts DIRS features/contacts/data/api DEPS velora_base velora_network velora_storage)
# IM core: listeners, fan-out and the managers over the SDK.
velora_module(NAME velora_im DIRS core/im
  DEPS velora_base velora_storage velora_network velora_state velora_chat_sdk velora_domain velora_lock velora_notify
       velora_call velora_contacts)
# Local notifications, tray, badge and the desktop layers under them.
velora_module(NAME velora_notify
  DIRS platform/desktop
  GLOBS shared/utils/notification_* shared/utils/friend_request_push_shadow_suppression.*
        platform/desktop/*.qrc
  DEPS velora_base velora_storage velora_windows velora_router velora_state Qt6::DBus Qt6::Multimedia xcb xcb-keysyms)
# Media download cache and file upload/download.
velora_module(NAME velora_media
  GLOBS shared/services/media_storage_service.* shared/utils/file_upload_util.* shared/utils/upload_limit_config.*
        shared/utils/file_url_util.* shared/utils/file_download_util*.* shared/utils/file_type_util.*
  DEPS velora_base velora_network velora_storage)
# Profile and settings features (their state holders first; pages later).
velora_module(NAME velora_profile DIRS features/profile
  DEPS velora_base velora_state velora_storage velora_network velora_chat_sdk velora_windows)
velora_module(NAME velora_settings DIRS features/settings
  DEPS velora_base velora_state velora_storage velora_network velora_windows)
# Shared views and the desktop shell.
velora_module(NAME velora_shell DIRS shared/widgets app/shell GLOBS shared/widgets/*.qrc
  DEPS velora_base velora_state velora_router velora_windows velora_storage velora_network
       velora_profile velora_settings velora_notify Qt6::Svg)
# Update check (version file) and the updater's feed verification.
velora_module(NAME velora_update GLOBS shared/utils/*update_util.* shared/utils/*update_util_*.*
  DEPS velora_base velora_network velora_windows OpenSSL::Crypto)
# Account and sign-in: records, account REST API, sign-in sequence and sign-out.
velora_module(NAME velora_auth DIRS features/auth
  DEPS velora_base velora_state velora_storage velora_network velora_chat_sdk velora_profile velora_call velora_domain
       velora_notify velora_im velora_router velora_windows velora_shell velora_lock)
# The secondary windows' applications and the main window's method handler.
velora_module(NAME velora_window_apps DIRS app/windows
  DEPS velora_base velora_state velora_router velora_windows velora_shell velora_im velora_settings velora_profile
       velora_lock velora_auth velora_media velora_update)
# Start-up: entry point and window kinds, root application, splash page.
velora_module(NAME velora_start DIRS app/entry app/root app/splash
  DEPS velora_base velora_state velora_router velora_windows velora_shell velora_notify velora_media velora_settings
       velora_profile velora_update velora_call velora_auth velora_im velora_lock velora_window_apps xcb xcb-keysyms)
