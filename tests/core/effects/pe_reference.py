#!/usr/bin/python3
"""An independent reading of a PE DLL, for the loader's tests.

Prints what mapping the DLL at NEW_BASE must produce, as pefile sees it:
    machine M / image_base B / entry RVA
    export ORDINAL RVA NAME        (NAME is "-" when exported by ordinal only)
    import LIBRARY SLOT_RVA NAME   (NAME is "#N" for an import by ordinal N)
    reloc RVA WIDTH VALUE          (the word after relocation to NEW_BASE)
Only the absolute relocations of the image's own width are listed: 32-bit
ones for PE32, 64-bit ones for PE32+.
"""
import sys

import pefile


def main():
    path, new_base = sys.argv[1], int(sys.argv[2], 0)
    pe = pefile.PE(path)
    opt = pe.OPTIONAL_HEADER
    wide = opt.Magic == 0x20B
    base = opt.ImageBase
    print("machine", pe.FILE_HEADER.Machine)
    print("image_base", base)
    print("entry", opt.AddressOfEntryPoint)
    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    for sym in exports.symbols if exports else []:
        name = sym.name.decode() if sym.name else "-"
        print("export", sym.ordinal, sym.address, name)
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        for imp in entry.imports:
            name = "#%d" % imp.ordinal if imp.import_by_ordinal else imp.name.decode()
            print("import", entry.dll.decode(), imp.address - base, name)
    wanted = 10 if wide else 3
    targets = [e.rva for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", [])
               for e in block.entries if e.type == wanted]
    pe.relocate_image(new_base)
    for rva in targets:
        value = pe.get_qword_at_rva(rva) if wide else pe.get_dword_at_rva(rva)
        print("reloc", rva, 8 if wide else 4, value)


if __name__ == "__main__":
    main()
