#pragma once

#include "device/bluetooth/ble_central.h"

namespace kx {

// The Bluetooth stacks the program's transports run on, made on first use and kept with the
// application object. With the Qt Bluetooth backend built (KX_BLUETOOTH) they are the system's;
// otherwise they are stacks without an adapter: a BLE scan waits for an adapter that never comes
// on, and the classic stack cannot switch one on, discovers nothing and opens nothing.
namespace BluetoothStacks {

BleCentral* bleCentral();
ClassicBluetooth* classicBluetooth();
// Puts stacks of a test in place of the program's; nulls bring the program's back. The stacks
// are not owned.
void setForTesting(BleCentral* central, ClassicBluetooth* classic);

}  // namespace BluetoothStacks

}  // namespace kx
