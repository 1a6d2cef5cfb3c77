# The interface's USB identities, read from the one place they are defined
# (kvlibs/hdl2/src/DeviceIds.h), for the files that are not C++: the udev rule, the
# software centres' modalias, the package's udev trigger, the C benchmark anchor.
# Sets KV_USB_VENDOR_ID / KV_USB_PRODUCT_ID (four lower-case hex digits, as udev writes
# them) and the _UPPER forms (as modaliases write them).
set(_kv_ids_header ${PROJECT_SOURCE_DIR}/kvlibs/hdl2/src/DeviceIds.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kv_ids_header})
file(READ ${_kv_ids_header} _kv_ids_text)
foreach(_kv_pair "VENDOR;kVelmoraVendorId" "PRODUCT;kCorvidDeckProductId")
  list(GET _kv_pair 0 _kv_what)
  list(GET _kv_pair 1 _kv_name)
  if(NOT _kv_ids_text MATCHES "${_kv_name} = 0x([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]);")
    message(FATAL_ERROR "${_kv_ids_header}: no four-digit ${_kv_name}")
  endif()
  string(TOLOWER ${CMAKE_MATCH_1} KV_USB_${_kv_what}_ID)
  string(TOUPPER ${CMAKE_MATCH_1} KV_USB_${_kv_what}_ID_UPPER)
endforeach()
