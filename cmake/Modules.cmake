# Helpers that keep the build split into small static modules. Each module is
# one folder's sources; velora_app links them all into the shared library and a
# test links only the modules it needs.

set(VELORA_COMMON_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core QCoro6::Network)
set(VELORA_PCH_HEADERS
    <QObject> <QString> <QStringList> <QByteArray> <QVariant> <QList> <QHash> <QMap>
    <QJsonObject> <QJsonArray> <QJsonDocument> <QJsonValue> <QPointer> <QTimer>
    <QDateTime> <QUrl> <QWidget> <QNetworkReply> <QNetworkAccessManager>
    <optional> <functional> <memory> <vector> <utility>
    <QCoroTask> <QCoroTimer> <QCoroSignal>)

# velora_module(NAME <name> [DIRS <dir>...] [GLOBS <pattern>...] [EXCLUDE <regex>...] [DEPS <target>...])
# DIRS take every .cpp/.h below a folder; GLOBS take matching files; EXCLUDE
# drops files (claimed by another module) whose path matches a regex.
function(velora_module)
  cmake_parse_arguments(M "" "NAME" "DIRS;GLOBS;EXCLUDE;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${M_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.h)
    list(APPEND srcs ${found})
  endforeach()
  foreach(g ${M_GLOBS})
    file(GLOB found CONFIGURE_DEPENDS ${g})
    list(APPEND srcs ${found})
  endforeach()
  foreach(x ${M_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${x}")
  endforeach()
  if(NOT srcs)
    set(stub ${PROJECT_BINARY_DIR}/stubs/${M_NAME}_empty.cpp)
    file(WRITE ${stub} "// ${M_NAME} has no sources yet.\n")
    set(srcs ${stub})
  endif()
  add_library(${M_NAME} STATIC ${srcs})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}
                             ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${M_NAME} PUBLIC ${VELORA_COMMON_LIBS} ${M_DEPS})
  velora_use_pch(${M_NAME})
  set_property(GLOBAL APPEND PROPERTY VELORA_MODULES ${M_NAME})
  foreach(dep ${M_DEPS})
    if(NOT dep MATCHES "^velora_")
      set_property(GLOBAL APPEND PROPERTY VELORA_EXTERNAL_DEPS ${dep})
    endif()
  endforeach()
endfunction()

function(velora_use_pch target)
  if(TARGET velora_pch)
    target_precompile_headers(${target} REUSE_FROM velora_pch)
  endif()
endfunction()

# velora_test(NAME <name> SOURCES <file>... LIBS <target>...)
function(velora_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE velora_test_main ${T_LIBS})
  velora_use_pch(${T_NAME})
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
