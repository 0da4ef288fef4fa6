# The layer table: each layer is a folder of src/ and names the layers it may include directly.
# A layer may also use everything those layers may use, so the table is read as its closure.
# A folder declared as a layer of its own (analysis/window) is not part of its parent folder's
# layer: the analysis core never sees its window.
#
# The build gives every layer target an include root holding links to exactly the folders it may
# use (elutra_layer_include_root), and the test layers.IncludesFollowTheLayerTable checks every
# #include "..." in src/ against this table.
#
# Only the layers marked WIDGETS draw windows: they alone may link Qt Widgets (checked at configure
# time) and include its headers (checked by the same test), so the computing cores stay free of it.

# elutra_layer(NAME [USES layer...] [WIDGETS]): declares a layer; the layers it uses must come
# before it. WIDGETS: the layer may use Qt Widgets.
function(elutra_layer name)
  cmake_parse_arguments(ARG "WIDGETS" "" "USES" ${ARGN})
  set(sees ${ARG_USES})
  foreach(used IN LISTS ARG_USES)
    get_property(known GLOBAL PROPERTY ELUTRA_LAYERS_DECLARED)
    if(NOT used IN_LIST known)
      message(FATAL_ERROR "Layer ${name} uses ${used}, which is not declared before it")
    endif()
    get_property(used_sees GLOBAL PROPERTY ELUTRA_LAYER_SEES_${used})
    list(APPEND sees ${used_sees})
  endforeach()
  list(REMOVE_DUPLICATES sees)
  set_property(GLOBAL APPEND PROPERTY ELUTRA_LAYERS_DECLARED ${name})
  set_property(GLOBAL PROPERTY ELUTRA_LAYER_SEES_${name} ${sees})
  if(ARG_WIDGETS)
    set_property(GLOBAL APPEND PROPERTY ELUTRA_WIDGET_LAYERS ${name})
  endif()
endfunction()

# elutra_layer_allowance(FROM src/file INCLUDES layer/file.hpp): one include the table forbids,
# tolerated until the branch that removes it is merged. The check fails on an allowance that no
# longer matches any include, so a merge that fixes the breach also deletes the allowance.
function(elutra_layer_allowance)
  cmake_parse_arguments(ARG "" "FROM;INCLUDES" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ELUTRA_LAYER_ALLOWANCES "${ARG_FROM}|${ARG_INCLUDES}")
endfunction()

elutra_layer(io)
elutra_layer(numeric USES io)
elutra_layer(corvane USES io)
elutra_layer(corvane/fixtures)
elutra_layer(model USES numeric io)
elutra_layer(figure USES io WIDGETS)
elutra_layer(input USES model numeric io)
elutra_layer(conversion USES corvane model io)
elutra_layer(analysis USES input model numeric io)
elutra_layer(analysis/window USES analysis figure corvane WIDGETS)
# The driver opens the analysis windows and holds the compound-set editor dialog.
elutra_layer(integration USES analysis analysis/window figure input model WIDGETS)
elutra_layer(fid USES model numeric io)
elutra_layer(fid/window USES fid figure WIDGETS)
elutra_layer(examples USES corvane corvane/fixtures conversion numeric model io)
elutra_layer(gui USES integration fid fid/window conversion WIDGETS)
elutra_layer(app USES gui examples WIDGETS)
# The Python module elutra: the reader, the conversions and the batch runs, which draw figures.
elutra_layer(python USES integration fid/window conversion WIDGETS)

get_property(ELUTRA_DECLARED_LAYERS GLOBAL PROPERTY ELUTRA_LAYERS_DECLARED)
set(ELUTRA_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../src)
cmake_path(NORMAL_PATH ELUTRA_SOURCE_ROOT)

# The layer a path below src/ belongs to: the longest declared layer folder it lies in.
function(elutra_layer_of path out)
  set(best "")
  foreach(layer IN LISTS ELUTRA_DECLARED_LAYERS)
    string(LENGTH "${layer}" length)
    string(LENGTH "${best}" best_length)
    if(path MATCHES "^${layer}/" AND length GREATER best_length)
      set(best ${layer})
    endif()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# The table for the include check, one line per layer ("layer: seen layers"), one naming the
# layers that may use Qt Widgets and one per allowance.
function(elutra_write_layer_table file)
  set(text "")
  foreach(layer IN LISTS ELUTRA_DECLARED_LAYERS)
    get_property(sees GLOBAL PROPERTY ELUTRA_LAYER_SEES_${layer})
    list(JOIN sees " " sees)
    string(APPEND text "layer ${layer}: ${sees}\n")
  endforeach()
  get_property(widget_layers GLOBAL PROPERTY ELUTRA_WIDGET_LAYERS)
  list(JOIN widget_layers " " widget_layers)
  string(APPEND text "widgets ${widget_layers}\n")
  get_property(allowances GLOBAL PROPERTY ELUTRA_LAYER_ALLOWANCES)
  foreach(allowance IN LISTS allowances)
    string(REPLACE "|" " " allowance "${allowance}")
    string(APPEND text "allow ${allowance}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()

# Links root/<path> to src/<path>, making the parent folders real.
function(_elutra_link root path)
  if(EXISTS ${root}/${path} OR NOT EXISTS ${ELUTRA_SOURCE_ROOT}/${path})
    return()
  endif()
  cmake_path(GET path PARENT_PATH parent)
  file(MAKE_DIRECTORY ${root}/${parent})
  file(CREATE_LINK ${ELUTRA_SOURCE_ROOT}/${path} ${root}/${path} SYMBOLIC)
endfunction()

# Puts a layer's folder into root. A folder holding a nested layer becomes a real folder of
# links to each of its entries except the nested layer, which is linked only where it is seen.
function(_elutra_link_layer root layer)
  set(nested "")
  foreach(other IN LISTS ELUTRA_DECLARED_LAYERS)
    if(other MATCHES "^${layer}/")
      list(APPEND nested ${other})
    endif()
  endforeach()
  if(NOT nested)
    _elutra_link(${root} ${layer})
    return()
  endif()
  # CONFIGURE_DEPENDS: a new file in the folder reaches the links at the next build.
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${ELUTRA_SOURCE_ROOT}
    ${ELUTRA_SOURCE_ROOT}/${layer}/*)
  foreach(entry IN LISTS entries)
    if(NOT entry IN_LIST nested)
      _elutra_link(${root} ${entry})
    endif()
  endforeach()
endfunction()

# elutra_layer_include_root(LAYER out): makes <build>/layer_include/<layer>, holding links to the
# layer's own folder, the folders of the layers it may use and its allowed single headers.
function(elutra_layer_include_root layer out)
  if(NOT layer IN_LIST ELUTRA_DECLARED_LAYERS)
    message(FATAL_ERROR "${layer} is not a layer of cmake/layers.cmake")
  endif()
  string(REPLACE "/" "_" folder ${layer})
  set(root ${CMAKE_BINARY_DIR}/layer_include/${folder})
  get_property(done GLOBAL PROPERTY ELUTRA_LAYER_ROOT_DONE_${layer})
  if(NOT done)
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    get_property(sees GLOBAL PROPERTY ELUTRA_LAYER_SEES_${layer})
    foreach(seen IN ITEMS ${layer} ${sees})
      _elutra_link_layer(${root} ${seen})
    endforeach()
    get_property(allowances GLOBAL PROPERTY ELUTRA_LAYER_ALLOWANCES)
    foreach(allowance IN LISTS allowances)
      string(REPLACE "|" ";" allowance "${allowance}")
      list(GET allowance 0 from)
      list(GET allowance 1 header)
      string(REGEX REPLACE "^src/" "" from "${from}")
      elutra_layer_of(${from} from_layer)
      if(from_layer STREQUAL layer)
        _elutra_link(${root} ${header})
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY ELUTRA_LAYER_ROOT_DONE_${layer} TRUE)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Fails the configure when a layer target links a layer target it may not use, or Qt Widgets
# without being a WIDGETS layer.
function(elutra_check_layer_links target layer)
  get_property(sees GLOBAL PROPERTY ELUTRA_LAYER_SEES_${layer})
  get_property(allowances GLOBAL PROPERTY ELUTRA_LAYER_ALLOWANCES)
  get_property(widget_layers GLOBAL PROPERTY ELUTRA_WIDGET_LAYERS)
  foreach(dependency IN LISTS ARGN)
    if(dependency STREQUAL "Qt6::Widgets" AND NOT layer IN_LIST widget_layers)
      message(FATAL_ERROR "${target} (layer ${layer}) links Qt Widgets, which only the WIDGETS layers "
        "of cmake/layers.cmake may use")
    endif()
    if(NOT TARGET ${dependency})
      continue()
    endif()
    get_target_property(used ${dependency} ELUTRA_LAYER)
    if(NOT used OR used STREQUAL layer OR used IN_LIST sees)
      continue()
    endif()
    set(allowed FALSE)
    foreach(allowance IN LISTS allowances)
      if(allowance MATCHES "^src/${layer}/[^|]*\\|${used}/")
        set(allowed TRUE)
      endif()
    endforeach()
    if(NOT allowed)
      message(FATAL_ERROR "${target} (layer ${layer}) links ${dependency} (layer ${used}), "
        "which cmake/layers.cmake does not let ${layer} use")
    endif()
  endforeach()
endfunction()
