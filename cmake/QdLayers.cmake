# The folders are layers, and includes point down them, never up:
#
#   base -> regmap -> usb -> board -> sim -> chip -> shell / panels / drg -> app / tools / server
#
# (a folder may include its own layer and every layer to its left). chip/ is what every front end knows of the chip,
# handed the board: the windows, the command-line tool and the instrument server all stand on it. A lower folder that needs something from a higher
# one gets it through an interface or a hook that the higher one installs. qd_check_layers() fails with the file, the
# line and the two layers when an include points up.
#
# Used at configure time on the source tree, and as a script on any tree (the layer test feeds it a wrong one):
#   cmake -DQD_LAYER_ROOT=<folder> -P cmake/QdLayers.cmake

set(QD_LAYER_RANKS base=0 regmap=1 usb=2 board=3 sim=4 chip=5 shell=6 panels=6 drg=6 app=7 tools=7 server=7)

function(qd_layer_rank folder out)
  set(rank -1)
  foreach(entry IN LISTS QD_LAYER_RANKS)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 name)
    if(name STREQUAL folder)
      list(GET pair 1 rank)
    endif()
  endforeach()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

function(qd_check_layers root_in)
  get_filename_component(root ${root_in} ABSOLUTE)
  set(problems)
  foreach(entry IN LISTS QD_LAYER_RANKS)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 folder)
    list(GET pair 1 rank)
    file(GLOB_RECURSE files ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
    foreach(f IN LISTS files)
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*" "\\1" target "${line}")
        qd_layer_rank(${target} target_rank)
        if(target_rank GREATER rank)
          file(RELATIVE_PATH rel ${root} ${f})
          list(APPEND problems "${rel} (${folder}) includes ${target}/: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Includes that point up the layers:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED QD_LAYER_ROOT)
  qd_check_layers(${QD_LAYER_ROOT})
endif()
