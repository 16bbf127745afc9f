// Runs of the whole program that crash: in a child process, over the disk with the file
// system seam's crash planned at the n-th change (a write, an append, a sync, a rename, a
// removal, a directory made), as a process killed there would leave the disk.
#pragma once

#include "support/system.hpp"

namespace orvan::installer_test {

using test_system::run_with_crash;

}  // namespace orvan::installer_test
