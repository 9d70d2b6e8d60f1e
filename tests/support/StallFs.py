#!/usr/bin/env python3
# stall-fs.py TARGET [STATUSFILE]: mounts a file system over the folder TARGET (raw /dev/fuse, root, no
# package needed) that answers nothing after its start, as a network home whose server went away. Run it
# inside a private mount namespace (`unshare -m --propagation private`) so only that process tree sees it.
# SIGUSR1: every held request is answered with EIO (as a soft mount gives up), the mount is detached so
# the real folder shows through again, and the program ends. Prints "mounted" once the stall stands;
# STATUSFILE, when given, holds the count of held requests by operation.
# --fail (first argument): a failing disk instead, as one whose sectors no longer read: the folder
# itself is there, and every other call on it is answered at once with EIO.
# (The test support copy of the shared tool, with --fail added.)
import os, sys, struct, ctypes, signal, select, time
failing = len(sys.argv) > 1 and sys.argv[1] == '--fail'
if failing: del sys.argv[1]
target = sys.argv[1]
libc = ctypes.CDLL(None, use_errno=True)
fd = os.open('/dev/fuse', os.O_RDWR)
opts = f'fd={fd},rootmode=40000,user_id=0,group_id=0,allow_other'.encode()
if libc.mount(b'fusestall', target.encode(), b'fuse', 6, opts) != 0:   # MS_NOSUID|MS_NODEV
    print('mount failed', ctypes.get_errno(), flush=True); sys.exit(1)
print('mounted', flush=True)
held = []; done = False; opcounts = {}
def usr1(*a):
    global done
    done = True
signal.signal(signal.SIGUSR1, usr1)
def reply(unique, err, payload=b''):
    os.write(fd, struct.pack('<IiQ', 16 + len(payload), err, unique) + payload)
stat = open(sys.argv[2], 'w') if len(sys.argv) > 2 else None
while not done:
    try:
        r, _, _ = select.select([fd], [], [], 0.2)
    except InterruptedError:
        continue
    if not r: continue
    try:
        buf = os.read(fd, 1 << 17)
    except OSError:
        break
    ln, op, unique, nodeid = struct.unpack_from('<IIQQ', buf)
    opcounts[op] = opcounts.get(op, 0) + 1
    if op == 26:  # INIT
        major, minor = struct.unpack_from('<II', buf, 40)
        out = struct.pack('<IIIIHHIIHHI', 7, min(minor, 31), 0, 0, 0, 0, 4096, 1, 0, 0, 0) + b'\0' * 28
        reply(unique, 0, out)
    elif op in (2, 36, 42):   # FORGET, INTERRUPT, BATCH_FORGET: no answer
        pass
    elif failing and op == 3 and nodeid == 1:   # GETATTR of the folder: a folder, owned by root
        attr = struct.pack('<QQQQQQIIIIIIIIII', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0o40755, 2, 0, 0, 0, 4096, 0)
        reply(unique, 0, struct.pack('<QII', 0, 0, 0) + attr)
    elif failing:
        reply(unique, -5)
    else:
        held.append(unique)
    if stat:
        stat.seek(0); stat.write(f'held {len(held)} ops {opcounts}\n'); stat.truncate(); stat.flush()
for u in held:
    try: reply(u, -5)
    except OSError: pass
libc.umount2(target.encode(), 2)   # MNT_DETACH
print(f'released {len(held)} held requests with EIO; ops {opcounts}; detached', flush=True)
