# The load module: one library a folder, each linked only against the folders that it may include.

function(module_folder name folder)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    add_library(${name} STATIC ${sources} ${PROJECT_SOURCE_DIR}/platform/Types.h)
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${name} PUBLIC ${ARGN})
    set_property(GLOBAL APPEND PROPERTY MODULE_LIBRARIES ${name})
endfunction()

add_library(platform INTERFACE)
if(QL_TARGET)
    add_compile_definitions(QL_TARGET)
endif()

module_folder(ecc ecc)
module_folder(host host platform)
module_folder(nandapi nandapi host platform)
module_folder(bbm bbm host ecc)
module_folder(schemes_skip schemes/skip bbm ecc)
module_folder(schemes_partition schemes/partition bbm ecc)
module_folder(schemes_table schemes/table schemes_partition)
module_folder(schemes_replacement schemes/replacement bbm ecc)
module_folder(schemes_mtk schemes/mtk schemes_partition)
module_folder(schemes_bootrom schemes/bootrom bbm ecc)
module_folder(schemes schemes
    schemes_skip schemes_partition schemes_table schemes_replacement schemes_mtk schemes_bootrom)
module_folder(stdnand stdnand nandapi bbm host)
module_folder(device device stdnand)

# Nothing calls into the scheme table: it registers itself at load, so it has to be linked whole.
add_library(module INTERFACE)
target_link_libraries(module INTERFACE device $<LINK_LIBRARY:WHOLE_ARCHIVE,schemes>)
