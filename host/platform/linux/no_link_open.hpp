#pragma once
// Opening a folder by its path with no symbolic link followed at any level of that path, so a
// folder above the one asked for cannot be swapped for a link between a check and the open.
namespace tw::linux_open {

// The folder at `path` (absolute, or taken from the working folder) opened with `flags`
// (O_DIRECTORY is added); -1 with errno set on failure, ELOOP when a link is on the way.
// Uses openat2 where the kernel has it, else `walk_without_links`.
int open_without_links(const char* path, int flags);

// The same by a walk from "/" (or the working folder), one component at a time, each opened
// beneath the last with O_NOFOLLOW: what the kernel does for openat2, for kernels without it.
int walk_without_links(const char* path, int flags);

// One name beneath `dir`, on `dir`'s own mount: a link there is refused with ELOOP and a folder
// mounted there with EXDEV.
int open_child_on_mount(int dir, const char* name, int flags);

}  // namespace tw::linux_open
