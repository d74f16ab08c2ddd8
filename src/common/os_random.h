#pragma once

#include <QString>
#include <cstddef>

// The operating system's cryptographic random source. Each platform has its own implementation
// file (os_random_posix.cpp here), so that a Windows build needs only its own copy of that file.
namespace lotdraw::os {

// Fills `size` bytes from the system's cryptographic source (getrandom on Linux). It waits only
// while a system that has just started gathers its first entropy. False with the system's reason
// in `error`.
bool randomBytes(void *data, std::size_t size, QString *error);

} // namespace lotdraw::os
