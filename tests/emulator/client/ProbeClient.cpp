// A bare libusb client for the simulator test: it runs as the simulator's program, in its own
// process, so the ioctl emulation is exercised across processes as the panel uses it.
// Exit status: 0 the Deck answered as expected, 1 no Deck on the bus, 2 a transfer failed.
#include "hdl2/src/DeviceIds.h"

#include <libusb.h>

#include <cstdio>

int main()
{
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0)
        return 2;
    libusb_device_handle* h =
        libusb_open_device_with_vid_pid(ctx, KV::HDL2::kVelmoraVendorId, KV::HDL2::kCorvidDeckProductId);
    int rc = 1;
    if (h) {
        unsigned char mode = 0xAA;
        const int w = libusb_control_transfer(h, 0x40, 2, 1, 0x0105, nullptr, 0, 1000);
        const int r = libusb_control_transfer(h, 0xC0, 2, 0, 0x0105, &mode, 1, 1000);
        std::printf("client: write %d read %d mode %d\n", w, r, mode);
        rc = (w == 0 && r == 1 && mode == 1) ? 0 : 2;
        libusb_close(h);
    } else
        std::printf("client: no Corvid Deck\n");
    libusb_exit(ctx);
    return rc;
}
