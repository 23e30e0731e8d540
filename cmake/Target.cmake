# The module for the controller board: one relocatable object, module.o.

get_property(libraries GLOBAL PROPERTY MODULE_LIBRARIES)
list(TRANSFORM libraries REPLACE ".+" "$<TARGET_FILE:\\0>" OUTPUT_VARIABLE archives)

add_custom_command(OUTPUT code.o BuildStamp.h
    COMMAND ${CMAKE_LINKER} -r -o code.o --whole-archive ${archives}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=BuildStamp.h -DCODE=code.o
        "-DCOMPILER=${CMAKE_CXX_COMPILER_ID} C++ ${CMAKE_CXX_COMPILER_VERSION}"
        -P ${CMAKE_CURRENT_LIST_DIR}/BuildStamp.cmake
    DEPENDS ${libraries} ${CMAKE_CURRENT_LIST_DIR}/BuildStamp.cmake
    VERBATIM)

add_library(sections OBJECT platform/target/Sections.cpp ${PROJECT_BINARY_DIR}/BuildStamp.h)
target_include_directories(sections PRIVATE ${PROJECT_BINARY_DIR})

add_custom_command(OUTPUT module.o
    COMMAND ${CMAKE_LINKER} -r -o module.o code.o $<TARGET_OBJECTS:sections>
    DEPENDS code.o sections $<TARGET_OBJECTS:sections>
    VERBATIM)
add_custom_target(module_object ALL DEPENDS module.o)
