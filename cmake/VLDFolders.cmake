# vld_folders_with_lists(<out> <cached list> [EXCEPT folder...]): the folders of the current source
# directory that hold a CMakeLists.txt, or, when <cached list> is not empty, just that list. New
# subsystems and suites then need no edit anywhere.
function(vld_folders_with_lists out given)
  cmake_parse_arguments(F "" "" "EXCEPT" ${ARGN})
  set(folders ${given})
  if(NOT folders)
    file(GLOB lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list IN LISTS lists)
      get_filename_component(folder ${list} DIRECTORY)
      if(NOT folder IN_LIST F_EXCEPT)
        list(APPEND folders ${folder})
      endif()
    endforeach()
  endif()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()
