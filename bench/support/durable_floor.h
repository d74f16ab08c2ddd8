#pragma once

#include <QString>
#include <functional>

// The floor of every whole-file rewrite of the program: read the file, write it to a new file,
// flush that to the disk, rename it over the target, flush the folder. Plain system calls, none
// of the program's own code; benchmarks measure it in the same process and run as the operation
// they compare.
void durableRewrite(const QString &source, const QString &target);

// How far the resident memory rose above where it stood while `action` ran, in bytes: the peak
// that the kernel records, reset just before.
long peakMemoryAbove(const std::function<void()> &action);

// The line that tells how the times were taken.
inline const char *warmCacheNote()
{
    return "The cache is warm: each file was read just before it is measured, so the times are "
           "of memory and of the flush to the disk, not of cold reads.";
}
