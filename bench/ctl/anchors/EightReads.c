/* The anchor of the command-line tool's benchmark: the least a program can do to report what
 * `corvid-deck-ctl get` reports. It opens the Corvid Deck with libusb, reads its serial and
 * the eight values (input mode and Direct Thru of channels 3 and 5, current and startup
 * configuration), prints them and exits. */
#include <libusb.h>
#include <stdio.h>

int main(void)
{
    libusb_context* context = NULL;
    if (libusb_init(&context) != 0)
        return 2;
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, KV_USB_VENDOR_ID, KV_USB_PRODUCT_ID);
    if (handle == NULL) {
        libusb_exit(context);
        return 2;
    }
    struct libusb_device_descriptor descriptor;
    unsigned char serial[64] = {0};
    libusb_get_device_descriptor(libusb_get_device(handle), &descriptor);
    libusb_get_string_descriptor_ascii(handle, descriptor.iSerialNumber, serial, sizeof serial);
    int status = 0;
    printf("%s %x", (const char*)serial, descriptor.bcdDevice);
    for (int setting = 0; setting < 2; ++setting)
        for (int c = 0; c < 2; ++c)
            for (int request = 2; request >= 1; --request) {
                unsigned char byte = 0;
                const unsigned short index = (unsigned short)((setting << 8) | (c == 0 ? 3 : 5));
                if (libusb_control_transfer(handle, 0xC0, (unsigned char)request, 0, index, &byte, 1, 300) != 1)
                    status = 4;
                printf(" %u", byte);
            }
    printf("\n");
    libusb_close(handle);
    libusb_exit(context);
    return status;
}
