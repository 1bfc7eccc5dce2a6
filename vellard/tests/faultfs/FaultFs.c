/* A one-file FUSE file system for the disc reader tests: it shows a backing image as the file
 * "disc" and fails chosen reads, so that a loop device over it behaves like a drive with a bad
 * sector.
 *
 *   vellard_faultfs BACKING OFFSET COUNT ERROR MOUNTPOINT
 *
 * Every read that covers byte OFFSET fails with ERROR ("ENODATA" for a medium error, "EIO" for
 * any other), COUNT times in all (-1: always); other reads return the backing file's bytes.
 * OFFSET may be a comma-separated list of offsets, each failing COUNT times.
 * The file is opened with direct I/O, so each read of the loop device reaches this program
 * and no page cache hides a fault. Runs in the foreground, single-threaded, until unmounted. */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int backing = -1;
#define MAX_FAULTS 16
static long long faultOffset[MAX_FAULTS];
static long long faultsLeft[MAX_FAULTS];
static int faultCount = 0;
static int faultError = EIO;

static int fsGetattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, "/disc") != 0)
        return -ENOENT;
    struct stat backingStat;
    if (fstat(backing, &backingStat) != 0)
        return -errno;
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = backingStat.st_size;
    return 0;
}

static int fsReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                     struct fuse_file_info* fi, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    fill(buf, "disc", NULL, 0, 0);
    return 0;
}

static int fsOpen(const char* path, struct fuse_file_info* fi)
{
    if (strcmp(path, "/disc") != 0)
        return -ENOENT;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    return 0;
}

static int fsRead(const char* path, char* buf, size_t size, off_t offset,
                  struct fuse_file_info* fi)
{
    (void)path;
    (void)fi;
    for (int i = 0; i < faultCount; ++i) {
        if (faultOffset[i] >= offset && faultOffset[i] < offset + (off_t)size && faultsLeft[i] != 0) {
            if (faultsLeft[i] > 0)
                --faultsLeft[i];
            return -faultError;
        }
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(backing, buf + done, size - done, offset + (off_t)done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -errno;
        if (got == 0)
            break;
        done += (size_t)got;
    }
    return (int)done;
}

static const struct fuse_operations operations = {
    .getattr = fsGetattr,
    .open = fsOpen,
    .read = fsRead,
    .readdir = fsReaddir,
};

int main(int argc, char* argv[])
{
    if (argc != 6) {
        fprintf(stderr, "usage: %s BACKING OFFSET COUNT ENODATA|EIO MOUNTPOINT\n", argv[0]);
        return 2;
    }
    backing = open(argv[1], O_RDONLY);
    if (backing < 0) {
        perror(argv[1]);
        return 1;
    }
    for (char* next = argv[2]; *next != '\0' && faultCount < MAX_FAULTS; ++faultCount) {
        faultOffset[faultCount] = strtoll(next, &next, 10);
        faultsLeft[faultCount] = atoll(argv[3]);
        if (*next == ',')
            ++next;
    }
    faultError = strcmp(argv[4], "ENODATA") == 0 ? ENODATA : EIO;
    char* fuseArgs[] = {argv[0], "-f", "-s", "-o", "default_permissions", argv[5], NULL};
    return fuse_main(6, fuseArgs, &operations, NULL);
}
