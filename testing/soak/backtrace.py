# The crash of a core file, for the soak (run_soak.sh): the signal and where it came from, the
# faulting thread and its name, then its frames, each by name where gdb has one and always by
# library and offset from that library's load address, so frames of libraries without symbols
# can be looked up later (addr2line -e <library> <offset>, or the library's disassembly).
# Run: gdb -q -batch -nx -x backtrace.py <program> <core>; its own lines begin with "bt: ".
import os
import signal

import gdb


def load_addresses():
    """The lowest mapped address of each file in the core: its load address."""
    bases = {}
    try:
        text = gdb.execute("info proc mappings", to_string=True)
    except gdb.error:
        return bases
    for line in text.splitlines():
        parts = line.split()
        if len(parts) < 5 or not parts[0].startswith("0x") or not parts[-1].startswith("/"):
            continue
        start = int(parts[0], 16)
        path = os.path.realpath(parts[-1])
        if path not in bases or start < bases[path]:
            bases[path] = start
    return bases


def signal_line():
    try:
        info = gdb.parse_and_eval("$_siginfo")
        number = int(info["si_signo"])
        code = int(info["si_code"])
    except gdb.error:
        return "signal unknown (no siginfo in the core)"
    try:
        name = signal.Signals(number).name
    except ValueError:
        name = str(number)
    if code <= 0:
        sender = int(info["_sifields"]["_kill"]["si_pid"])
        return f"signal {name}, sent by process {sender} (si_code {code})"
    address = int(info["_sifields"]["_sigfault"]["si_addr"])
    return f"signal {name}, a fault at 0x{address:x} (si_code {code})"


def frame_line(index, frame, bases, program):
    pc = frame.pc()
    # The loader names a library by its soname's link, the core by the file it maps.
    library = os.path.realpath(gdb.solib_name(pc) or program)
    base = bases.get(library)
    where = f"{os.path.basename(library)}+0x{pc - base:x}" if base is not None else f"0x{pc:x}"
    name = frame.name() or "??"
    sal = frame.find_sal()
    source = f" at {sal.symtab.filename}:{sal.line}" if sal.symtab is not None else ""
    return f"#{index:<2} {where:<42} {name}{source}"


def main():
    program = gdb.current_progspace().filename or "?"
    print("bt: " + signal_line())
    thread = gdb.selected_thread()
    if thread is None:
        print("bt: no thread in the core")
        return
    name = f' "{thread.name}"' if thread.name else ""
    print(f"bt: thread {thread.num}{name} (LWP {thread.ptid[1]}) of process "
          f"{gdb.selected_inferior().pid}")
    bases = load_addresses()
    frame = gdb.newest_frame()
    index = 0
    while frame is not None and index < 48:
        print("bt: " + frame_line(index, frame, bases, program))
        try:
            frame = frame.older()
        except gdb.error:
            break
        index += 1


main()
