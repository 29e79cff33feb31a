# Unity builds: each target compiles its files in batches of eight, one
# translation unit per batch, so that the Qt, QCoro and test headers every
# file includes are parsed once per batch instead of once per file (most of a
# cold build went to that parsing). A file whose file-local names meet another
# file's of the same target compiles alone: it is listed below.
option(VELORA_UNITY_BUILD "Compile each target's files in batches" ON)
if(VELORA_UNITY_BUILD AND NOT VELORA_FUZZ)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# Files (relative to the repository) that keep their own translation unit.
set(VELORA_UNITY_ALONE
    collect2: error: ld returned 1 exit status
    devserver/core/conversation_ops.cpp
    devserver/core/forward_ops.cpp
    devserver/core/friend_application_ops.cpp
    devserver/core/friend_application_store.cpp
    devserver/core/friend_list_ops.cpp
    devserver/core/friend_store.cpp
    devserver/core/group_info_ops.cpp
    devserver/core/group_ops.cpp
    devserver/core/group_store.cpp
    devserver/core/message_edit_ops.cpp
    devserver/core/message_inject.cpp
    devserver/core/message_ops.cpp
    devserver/core/message_store.cpp
    devserver/core/receipt_ops.cpp
    devserver/core/seed_media.cpp
    devserver/core/user_ops.cpp
    devserver/server/account_profile_routes.cpp
    devserver/server/auth_routes.cpp
    devserver/server/control_account_routes.cpp
    devserver/server/control_chat_routes.cpp
    devserver/server/enterprise_routes.cpp
    devserver/server/feed_signer.cpp
    devserver/server/notice_store.cpp
    devserver/server/upload_limits.cpp
    src/app/lock/set_lock_password_manager.cpp
    src/app/shell/desktop_profile_dialog_content.cpp
    src/app/shell/desktop_shell.cpp
    src/app/shell/desktop_tab_column.cpp
    src/im/im_managers/friendship_manager.cpp
    src/im/im_managers/group_manager.cpp
    src/im/im_managers/message_manager.cpp
    src/features/auth/presentation/pages/desktop_login_page.cpp
    src/features/auth/presentation/pages/desktop_register_page.cpp
    src/features/auth/presentation/providers/login_provider.cpp
    src/features/auth/presentation/providers/register_provider.cpp
    src/features/chat/presentation/pages/desktop/desktop_message_list.cpp
    src/features/chat/presentation/pages/desktop/forward_pickers.cpp
    src/features/chat/presentation/providers/chat_forward.cpp
    src/features/chat/presentation/providers/chat_loading.cpp
    src/features/chat/presentation/providers/chat_locate.cpp
    src/features/chat/presentation/providers/chat_media_sending.cpp
    src/features/chat/presentation/providers/chat_refresh.cpp
    src/features/chat/presentation/providers/chat_retry.cpp
    src/features/chat/presentation/providers/chat_revoke.cpp
    src/features/chat/presentation/providers/chat_sending.cpp
    src/features/chat/presentation/providers/chat_updates.cpp
    src/features/chat/presentation/widgets/message_row/message_read_members_panel.cpp
    src/features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.cpp
    src/features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.cpp
    src/features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.cpp
    src/features/contacts/presentation/group_pages/group_detail_parts.cpp
    src/features/contacts/presentation/group_pages/mobile_group_detail_page.cpp
    src/features/contacts/presentation/group_pages/select_members_page.cpp
    src/features/contacts/presentation/pages/group_manage_page.cpp
    src/features/contacts/presentation/providers/group_detail_provider.cpp
    src/features/contacts/presentation/providers/group_manage_provider.cpp
    src/features/contacts/presentation/providers/group_members_provider.cpp
    src/features/contacts/presentation/providers/groups_provider.cpp
    src/features/chat/presentation/chat_history/pages/chat_history_results.cpp
    src/features/chat/presentation/chat_history/pages/desktop_chat_history_page.cpp
    src/features/settings/presentation/pages/desktop_settings_page.cpp
    src/features/settings/presentation/pages/desktop_shortcut_settings_content.cpp
    src/features/settings/presentation/utils/hotkey_display.cpp
    src/features/settings/presentation/utils/physical_keys.cpp
    src/host/main_app_window.cpp
    src/platform/chat_sdk/sdk_message.cpp
    src/shared/media/file_upload_util.cpp
    src/shared/media/media_storage_service.cpp
    src/shared/media/video_thumbnailer.cpp
    src/shared/services/qt_audio_players.cpp
    src/shared/update/feed_update_util.cpp
    src/shared/widgets/desktop_more_menu.cpp
    src/shared/widgets/image_editor/image_geometry.cpp
    src/shared/widgets/window_controls.cpp
    tests/app_lock/lock_screen_test.cpp
    tests/auth_pages/auth_pages_screenshots.cpp
    tests/auth_pages/login_page_test.cpp
    tests/auth_pages/rebind_dialog_test.cpp
    tests/auth_pages/register_page_test.cpp
    tests/chat_bubbles/media_bubbles_screenshots.cpp
    tests/chat_bubbles/media_bubbles_test.cpp
    tests/chat_bubbles/status_highlight_test.cpp
    tests/chat_input_bar/input_bar_test.cpp
    tests/chat_page/chat_drop_files_test.cpp
    tests/chat_page/chat_menu_test.cpp
    tests/chat_page/chat_more_panel_test.cpp
    tests/chat_page/chat_page_screenshots.cpp
    tests/chat_page/chat_selection_test.cpp
    tests/chat_page/message_list_test.cpp
    tests/contacts_pages/group_manage_page_test.cpp
    tests/contacts_pages/group_notice_test.cpp
    tests/contacts_pages/groups_page_test.cpp
    tests/contacts_state/contacts_getters_test.cpp
    tests/contacts_state/contacts_holders_test.cpp
    tests/contacts_state/delete_friend_dialog_test.cpp
    tests/contacts_state/select_friends_test.cpp
    tests/contacts_state/session_switch_test.cpp
    tests/contacts_state/user_detail_test.cpp
    tests/contacts_state/user_pages_screenshots.cpp
    tests/contacts_state/user_pages_test.cpp
    tests/conversation_state/chat_locate_test.cpp
    tests/conversation_state/chat_media_sending_test.cpp
    tests/conversation_state/chat_retry_test.cpp
    tests/conversation_state/chat_revoke_test.cpp
    tests/conversation_state/chat_sending_test.cpp
    tests/conversation_state/chat_updates_test.cpp
    tests/conversation_state/conversation_list_test.cpp
    tests/conversation_state/conversation_rows_test.cpp
    tests/conversation_state/conversation_screenshots.cpp
    tests/desktop/update_check_desktop_test.cpp
    tests/desktop/window_manager_test.cpp
    tests/devserver_api/control_test.cpp
    tests/devserver_api/seed_test.cpp
    tests/domain_chat/chat_message_test.cpp
    tests/domain_records/quill_draft_test.cpp
    tests/e2e/chat_keys_e2e_test.cpp
    tests/e2e/chat_page_moment_e2e_test.cpp
    tests/e2e/contacts_e2e_test.cpp
    tests/e2e/conversation_list_e2e_test.cpp
    tests/e2e/crash_recovery_e2e_test.cpp
    tests/e2e/group_detail_e2e_test.cpp
    tests/e2e/group_panel_e2e_test.cpp
    tests/e2e/hostile_peer_e2e_test.cpp
    tests/e2e/invite_codes_e2e_test.cpp
    tests/e2e/media_preview_e2e_test.cpp
    tests/e2e/member_card_e2e_test.cpp
    tests/e2e/merger_record_e2e_test.cpp
    tests/e2e/newcomer_journey_test.cpp
    tests/e2e/privacy_pages_e2e_test.cpp
    tests/e2e/search_e2e_test.cpp
    tests/e2e/settings_window_e2e_test.cpp
    tests/e2e/update_check_e2e_test.cpp
    tests/e2e/user_pages_e2e_test.cpp
    tests/e2e/whole_client_journey_test.cpp
    tests/group_pages/group_detail_screenshots.cpp
    tests/group_pages/group_members_page_test.cpp
    tests/group_pages/mobile_group_detail_page_test.cpp
    tests/group_pages/mobile_group_detail_screenshots.cpp
    tests/group_pages/select_members_page_test.cpp
    tests/groups_state/create_group_test.cpp
    tests/groups_state/group_detail_test.cpp
    tests/groups_state/group_manage_test.cpp
    tests/groups_state/group_members_test.cpp
    tests/im_listener/incoming_message_test.cpp
    tests/im_managers/group_manager_test.cpp
    tests/image_editor/image_editor_test.cpp
    tests/image_editor/layer_editing_test.cpp
    tests/media_preview/media_preview_page_test.cpp
    tests/media_preview/preview_views_test.cpp
    tests/message_list/positioned_list_test.cpp
    tests/message_views/message_action_menu_test.cpp
    tests/message_views/message_views_screenshots.cpp
    tests/message_views/text_message_test.cpp
    tests/profile/profile_dialogs_test.cpp
    tests/profile/profile_pages_test.cpp
    tests/profile/profile_screenshots.cpp
    tests/search/search_state_test.cpp
    tests/search/search_views_test.cpp
    tests/settings/chat_background_setting_test.cpp
    tests/settings/font_size_test.cpp
    tests/settings/settings_page_test.cpp
    tests/settings/shortcut_settings_test.cpp
    tests/window_apps/load_more_media_test.cpp
    tests/window_apps/secondary_windows_test.cpp
)

# After every target is defined: the files above compile alone. A source
# file's properties belong to the folder whose CMakeLists.txt added it, the
# nearest one above the file.
function(velora_unity_alone)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  foreach(f ${VELORA_UNITY_ALONE})
    if(f MATCHES "^tests/" AND NOT VELORA_TESTS)
      continue()
    endif()
    get_filename_component(dir ${PROJECT_SOURCE_DIR}/${f} DIRECTORY)
    while(NOT EXISTS ${dir}/CMakeLists.txt)
      get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${f} DIRECTORY ${dir}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
