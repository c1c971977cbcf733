// logfs: a FUSE file system that serves one disk image and logs, in the
// order they arrive, every write to it and every flush of it. A loop device
// put on its disk.img is a disk whose writes can be replayed afterwards up to
// any flush, with any subset of the writes after it: the states a power cut
// can leave.
//
//   logfs IMAGE LOG MOUNTPOINT
//
// IMAGE is an existing file (its size is the disk's); it is read and written
// as the disk. LOG is created; it holds a header and one record per event:
//
//   header  "PCLOG1\0\0", u64 image size
//   record  u8 kind, u8 flag, u16 0, u32 length, u64 offset, then length bytes
//           'W' write: the bytes written at offset
//           'Z' zeroing (punch hole, zero range): length bytes of zeros at
//               offset, no bytes follow
//           'F' flush (fsync of disk.img; flag 1 for fdatasync): what the
//               device's flush (REQ_PREFLUSH, or a FUA write split by the
//               block layer) becomes on the loop device's backing file
//           'M' mark: the bytes someone wrote to MOUNTPOINT/mark, offset 0
//
// All numbers little-endian. The file system runs single-threaded: every
// request is logged before it is answered, so the log's order is the order
// in which the disk took the writes, and a write the kernel saw completed
// before a flush was sent stands before that flush in the log.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef FALLOC_FL_KEEP_SIZE
#define FALLOC_FL_KEEP_SIZE 0x01
#endif
#ifndef FALLOC_FL_PUNCH_HOLE
#define FALLOC_FL_PUNCH_HOLE 0x02
#endif
#ifndef FALLOC_FL_ZERO_RANGE
#define FALLOC_FL_ZERO_RANGE 0x10
#endif

static const char kDisk[] = "/disk.img";
static const char kMark[] = "/mark";

static int image_fd = -1;
static FILE* log_file = NULL;
static off_t image_size = 0;
// Once a record could not be logged the disk fails every write and flush,
// so no run goes on with a log that misses part of it.
static int log_broken = 0;

static void put_u16(unsigned char* p, uint16_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

static void put_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

static void put_u64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

static int log_record(char kind, int flag, uint64_t offset, const void* bytes, uint32_t length,
                      int with_bytes) {
    if (log_broken) return -EIO;
    unsigned char head[16];
    head[0] = (unsigned char)kind;
    head[1] = (unsigned char)flag;
    put_u16(head + 2, 0);
    put_u32(head + 4, length);
    put_u64(head + 8, offset);
    if (fwrite(head, sizeof head, 1, log_file) != 1 ||
        (with_bytes && length > 0 && fwrite(bytes, length, 1, log_file) != 1)) {
        log_broken = 1;
        fprintf(stderr, "logfs: the log cannot be written: %s\n", strerror(errno));
        return -EIO;
    }
    // Flushes and marks are few; whoever reads the log meanwhile sees them.
    if ((kind == 'F' || kind == 'M') && fflush(log_file) != 0) {
        log_broken = 1;
        fprintf(stderr, "logfs: the log cannot be written: %s\n", strerror(errno));
        return -EIO;
    }
    return 0;
}

static void* logfs_init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
    // Every write reaches this process as the kernel takes it: no write-back
    // cache in the kernel, no cached attributes that would hide the size.
    conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
    cfg->kernel_cache = 0;
    cfg->direct_io = 0;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 1;
    return NULL;
}

static int logfs_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (strcmp(path, "/") == 0) {
        st->st_ino = 1;
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
    } else if (strcmp(path, kDisk) == 0) {
        st->st_ino = 2;
        st->st_mode = S_IFREG | 0600;
        st->st_nlink = 1;
        st->st_size = image_size;
        st->st_blocks = image_size / 512;
        st->st_blksize = 4096;
    } else if (strcmp(path, kMark) == 0) {
        st->st_ino = 3;
        st->st_mode = S_IFREG | 0200;
        st->st_nlink = 1;
    } else {
        return -ENOENT;
    }
    return 0;
}

static int logfs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                         struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    fill(buf, kDisk + 1, NULL, 0, 0);
    fill(buf, kMark + 1, NULL, 0, 0);
    return 0;
}

static int logfs_open(const char* path, struct fuse_file_info* fi) {
    if (strcmp(path, kDisk) == 0) return 0;
    if (strcmp(path, kMark) == 0) return (fi->flags & O_ACCMODE) == O_RDONLY ? -EACCES : 0;
    return -ENOENT;
}

static int logfs_read(const char* path, char* buf, size_t size, off_t offset,
                      struct fuse_file_info* fi) {
    (void)fi;
    if (strcmp(path, kDisk) != 0) return -EACCES;
    if (offset >= image_size) return 0;
    if ((off_t)size > image_size - offset) size = (size_t)(image_size - offset);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(image_fd, buf + done, size - done, offset + (off_t)done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        if (n == 0) {
            memset(buf + done, 0, size - done);
            break;
        }
        done += (size_t)n;
    }
    return (int)size;
}

static int logfs_write(const char* path, const char* buf, size_t size, off_t offset,
                       struct fuse_file_info* fi) {
    (void)fi;
    if (strcmp(path, kMark) == 0) {
        int r = log_record('M', 0, 0, buf, (uint32_t)size, 1);
        return r < 0 ? r : (int)size;
    }
    if (strcmp(path, kDisk) != 0) return -EACCES;
    if (offset < 0 || offset > image_size || (off_t)size > image_size - offset) return -ENOSPC;
    int r = log_record('W', 0, (uint64_t)offset, buf, (uint32_t)size, 1);
    if (r < 0) return r;
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(image_fd, buf + done, size - done, offset + (off_t)done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        done += (size_t)n;
    }
    return (int)size;
}

static int logfs_fsync(const char* path, int datasync, struct fuse_file_info* fi) {
    (void)fi;
    if (strcmp(path, kDisk) != 0) return 0;
    return log_record('F', datasync ? 1 : 0, 0, NULL, 0, 0);
}

static int logfs_fallocate(const char* path, int mode, off_t offset, off_t length,
                           struct fuse_file_info* fi) {
    (void)fi;
    if (strcmp(path, kDisk) != 0) return -EACCES;
    if (offset < 0 || length < 0 || offset > image_size || length > image_size - offset)
        return -ENOSPC;
    if ((mode & (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_ZERO_RANGE)) == 0) return 0;  // all allocated
    // One record per gigabyte at most: a record's length is 32 bits.
    for (off_t logged = 0; logged < length;) {
        off_t piece = length - logged < ((off_t)1 << 30) ? length - logged : ((off_t)1 << 30);
        int r = log_record('Z', 0, (uint64_t)(offset + logged), NULL, (uint32_t)piece, 0);
        if (r < 0) return r;
        logged += piece;
    }
    static char zeros[1 << 16];
    for (off_t done = 0; done < length;) {
        off_t left = length - done;
        size_t piece = left < (off_t)sizeof zeros ? (size_t)left : sizeof zeros;
        ssize_t n = pwrite(image_fd, zeros, piece, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        done += n;
    }
    return 0;
}

static int logfs_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
    (void)fi;
    if (strcmp(path, kMark) == 0) return 0;
    if (strcmp(path, kDisk) != 0) return -ENOENT;
    return size == image_size ? 0 : -EPERM;  // a disk keeps its size
}

static void logfs_destroy(void* data) {
    (void)data;
    if (log_file != NULL && fflush(log_file) != 0)
        fprintf(stderr, "logfs: the log cannot be written: %s\n", strerror(errno));
}

static const struct fuse_operations kOperations = {
    .getattr = logfs_getattr,
    .truncate = logfs_truncate,
    .open = logfs_open,
    .read = logfs_read,
    .write = logfs_write,
    .fsync = logfs_fsync,
    .readdir = logfs_readdir,
    .init = logfs_init,
    .destroy = logfs_destroy,
    .fallocate = logfs_fallocate,
};

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: logfs IMAGE LOG MOUNTPOINT\n");
        return 2;
    }
    image_fd = open(argv[1], O_RDWR);
    if (image_fd < 0) {
        fprintf(stderr, "logfs: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    struct stat st;
    if (fstat(image_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        fprintf(stderr, "logfs: %s is not a plain file with a size\n", argv[1]);
        return 1;
    }
    image_size = st.st_size;
    log_file = fopen(argv[2], "wbx");
    if (log_file == NULL) {
        fprintf(stderr, "logfs: %s: %s\n", argv[2], strerror(errno));
        return 1;
    }
    static char log_buffer[1 << 20];
    setvbuf(log_file, log_buffer, _IOFBF, sizeof log_buffer);
    unsigned char head[16];
    memcpy(head, "PCLOG1\0\0", 8);
    put_u64(head + 8, (uint64_t)image_size);
    if (fwrite(head, sizeof head, 1, log_file) != 1 || fflush(log_file) != 0) {
        fprintf(stderr, "logfs: %s: %s\n", argv[2], strerror(errno));
        return 1;
    }
    // Foreground, one thread; the caller ends it by unmounting.
    char* fuse_argv[] = {argv[0], "-f", "-s", "-o", "fsname=logfs,subtype=logfs", argv[3], NULL};
    int status = fuse_main(6, fuse_argv, &kOperations, NULL);
    if (fclose(log_file) != 0) {
        fprintf(stderr, "logfs: the log cannot be written: %s\n", strerror(errno));
        status = 1;
    }
    return status;
}
