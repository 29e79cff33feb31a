# Helpers that keep the build split into small static modules. A module is
# one folder: its CMakeLists.txt lists the folder's sources and the modules
# and libraries its files include. velora_start links them all into the
# program's library (velora_app into the benchmarks') and a test links only
# the modules it needs.

# What a test binary links besides its modules (its own code uses these).
set(VELORA_TEST_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core QCoro6::Network)

# velora_module(NAME <name> SOURCES <file>... [DEPS <target>...])
# SOURCES are relative to the calling folder. DEPS are other modules and
# external libraries; they must not form a cycle.
function(velora_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${M_NAME} STATIC ${M_SOURCES})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}
                             ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY VELORA_MODULES ${M_NAME})
  foreach(dep ${M_DEPS})
    if(NOT dep MATCHES "^velora_")
      set_property(GLOBAL APPEND PROPERTY VELORA_EXTERNAL_DEPS ${dep})
    endif()
  endforeach()
endfunction()

# velora_test(NAME <name> SOURCES <file>... LIBS <target>... [TIMEOUT <seconds>])
# Each test ends at TIMEOUT (120 s unless given).
function(velora_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE velora_test_main ${T_LIBS})
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
