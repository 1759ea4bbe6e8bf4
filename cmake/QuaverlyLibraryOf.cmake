# qv_library_of(PATH FOLDERS OUT): the library whose folder (below src/) is the longest one that
# PATH starts with, from FOLDERS ("folder=library" pairs, as qv_library records them); "" when
# none does. The tests find the library a test folder links by it, the layer check the library
# of a source and of what it includes.
function(qv_library_of path folders out)
  set(best "")
  set(best_len -1)
  foreach(pair ${folders})
    string(REPLACE "=" ";" kv ${pair})
    list(GET kv 0 folder)
    list(GET kv 1 lib)
    string(LENGTH "${folder}" len)
    if(("${path}" STREQUAL folder OR "${path}" MATCHES "^${folder}/") AND len GREATER best_len)
      set(best ${lib})
      set(best_len ${len})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
