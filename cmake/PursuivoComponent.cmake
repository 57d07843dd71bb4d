# pursuivo_component(<name> [DEPENDS <targets>...])
#   One static library per source folder, named pursuivo_<name>, made of every .cpp file in the
#   folder and its sub-folders (a large component groups its files by concern). Headers are
#   included as "<folder>/[<sub-folder>/]<File>.h" from src/. DEPENDS states the edges to
#   lower components and third-party targets; a component never links a higher one.
function(pursuivo_component name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(pursuivo_${name} STATIC ${sources})
    target_include_directories(pursuivo_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(pursuivo_${name} PUBLIC ${ARG_DEPENDS})
    if(PURSUIVO_UNITY)
        set_target_properties(pursuivo_${name} PROPERTIES UNITY_BUILD ON
                              UNITY_BUILD_BATCH_SIZE ${PURSUIVO_UNITY_BATCH})
    endif()
endfunction()

# pursuivo_test_compile_options(<target>)
#   Test code is not optimised in CI builds: optimising its sanitised code took half of the CI
#   build's compile time (a third of it per test file), and the code under test keeps the CI flags.
#   GCC 12 warns of out-of-bounds copies in std::string's inlined concatenations of optimised test
#   code that copies no such thing (its -Warray-bounds and -Wstringop-* false positives); the test
#   code is quiet without them, and the code under test keeps the warnings.
#   Sanitised test code leaves out UBSan's checks of every member access and cast (vptr, null,
#   alignment, object-size): they took half of a test file's compile time under GCC, for code
#   whose bad pointers AddressSanitizer still finds; the code under test keeps every check.
function(pursuivo_test_compile_options target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:CI>:-O0>
                           "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread>")
    if(PURSUIVO_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=vptr,null,alignment,object-size)
    endif()
endfunction()

# pursuivo_test_precompiled_headers(<target>)
#   Every test file parses GoogleTest, GoogleMock and the same standard and Boost headers; they are
#   compiled once, by pursuivo_test_pch (tests/support), and reused. The compiler takes the header
#   only where the flags match, so every test is compiled with -fPIC, as Qt asks of its users, and
#   with -pthread, as GMime asks of its users (clang refuses the header if threads differ).
function(pursuivo_test_precompiled_headers target)
    if(PURSUIVO_PCH)
        target_compile_options(${target} PRIVATE -fPIC -pthread)
        target_precompile_headers(${target} REUSE_FROM pursuivo_test_pch)
    endif()
endfunction()

# pursuivo_tests(LABEL <unit|integration> LIBS <targets>...)
#   One test executable per *_test.cpp file in the calling folder, registered with CTest under
#   the given label. Every test runs with its own temporary data folder (see tests/support).
function(pursuivo_tests)
    cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    foreach(test_source ${tests})
        get_filename_component(test_name "${test_source}" NAME_WE)
        set(target ${folder}_${test_name})
        add_executable(${target} ${test_source})
        target_link_libraries(${target} PRIVATE pursuivo_test_support ${ARG_LIBS} GTest::gmock)
        pursuivo_test_compile_options(${target})
        pursuivo_test_precompiled_headers(${target})
        add_test(NAME ${folder}.${test_name} COMMAND ${target})
        set_tests_properties(${folder}.${test_name} PROPERTIES
            LABELS ${ARG_LABEL}
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PURSUIVO_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
            TIMEOUT 600)
        if(PURSUIVO_TSAN)
            set_property(TEST ${folder}.${test_name} APPEND PROPERTY ENVIRONMENT
                "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
        endif()
    endforeach()
endfunction()
