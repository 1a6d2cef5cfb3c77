/*
 * Builds a filter. A null guid or class-name pointer becomes the empty string, so neither
 * std::string member is ever built from a null pointer.
 */
#include "hdl2/src/USBDeviceFilter.h"

namespace KV::HDL2 {

USBDeviceFilter::USBDeviceFilter(eUSBDeviceType type_, const char* guid_, const char* className_,
                                 unsigned short vendorId_, unsigned short productId_)
    : type(type_), guid(guid_ ? guid_ : ""), className(className_ ? className_ : ""), vendorId(vendorId_),
      productId(productId_)
{}

} // namespace KV::HDL2
