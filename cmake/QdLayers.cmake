# The folders are layers, and includes point down them, never up:
#
#   base -> regmap -> usb -> board -> sim -> chip -> session -> widgets -> shell / panels / drg
#        -> app / tools / server / python
#
# (a folder may include its own layer and every layer to its left). chip/ is what every front end knows of the chip,
# handed the board; session/ is how a front end claims, holds and releases a board. The front ends — the program
# (app), the command-line tool, the instrument server and the Python module — all stand on them and include nothing
# of one another. widgets/ holds what the window folders share (entry widgets, the refresh routing, the windows'
# board). A lower folder that needs something from a higher one gets it through an interface or a hook that the
# higher one installs. Folders of one layer may include each other one way only; front ends not at all.
# qd_check_layers() fails with the file, the line and the two layers when an include points up or from one front end
# into another, and with the chain of folders when folders of one layer include each other in a loop.
#
# Used at configure time on the source tree, and as a script on any tree (the layer test feeds it a wrong one):
#   cmake -DQD_LAYER_ROOT=<folder> -P cmake/QdLayers.cmake

cmake_policy(SET CMP0057 NEW)  # IN_LIST, also when run as a script
set(QD_LAYER_RANKS base=0 regmap=1 usb=2 board=3 sim=4 chip=5 session=6 widgets=7 shell=8 panels=8 drg=8 app=9
                   tools=9 server=9 python=9)
set(QD_FRONT_ENDS app tools server python)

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
        file(RELATIVE_PATH rel ${root} ${f})
        if(target_rank GREATER rank)
          list(APPEND problems "${rel} (${folder}) includes ${target}/: ${line}")
        elseif(folder IN_LIST QD_FRONT_ENDS AND target IN_LIST QD_FRONT_ENDS AND NOT target STREQUAL folder)
          list(APPEND problems "${rel} (front end ${folder}) includes front end ${target}/: ${line}")
        elseif(target_rank EQUAL rank AND NOT target STREQUAL folder)
          # A sideways include is allowed as long as the folders of a rank do not include each other in a loop.
          if(NOT DEFINED sideways_${folder}_${target})
            set(sideways_${folder}_${target} "${rel}")
            list(APPEND sideways_${folder} ${target})
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Includes that point up the layers or across front ends:\n  ${text}")
  endif()
  # Every folder reached sideways from a folder, step by step; a folder that reaches itself closes a loop.
  set(loops)
  foreach(entry IN LISTS QD_LAYER_RANKS)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 start)
    set(path_${start} ${start})
    set(queue ${start})
    set(seen)
    while(queue)
      list(POP_FRONT queue from)
      foreach(to IN LISTS sideways_${from})
        if(to STREQUAL start)
          set(steps)
          foreach(f IN LISTS path_${from})
            list(APPEND steps "${f}")
          endforeach()
          list(APPEND steps ${start})
          list(JOIN steps " -> " chain)
          list(APPEND loops "${chain} (${sideways_${from}_${to}} includes ${to}/)")
          set(queue)
          break()
        endif()
        if(NOT to IN_LIST seen)
          list(APPEND seen ${to})
          set(path_${to} ${path_${from}} ${to})
          list(APPEND queue ${to})
        endif()
      endforeach()
    endwhile()
  endforeach()
  if(loops)
    list(JOIN loops "\n  " text)
    message(FATAL_ERROR "Folders of one layer that include each other in a loop:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED QD_LAYER_ROOT)
  qd_check_layers(${QD_LAYER_ROOT})
endif()
