#!/usr/bin/env python3
"""The layout check of our CTP declarations against the vendor's SDK.

  abi_probe.py generate OUT.cpp HEADER_DIR
      Writes a probe program that prints, for everything our headers in HEADER_DIR declare,
      the size and alignment of every record, the offset, size and type of every field, the
      value of every constant, the size of every type, and the vtable slot and signature of
      every virtual method (and the signature of every static one). The same source is
      compiled once against our headers and once against the vendor's.
  abi_probe.py compare OURS_PROBE VENDOR_PROBE
      Runs both probes, prints every line that differs and the counts compared; fails on
      any difference.
  abi_probe.py fields OUT.h HEADER_DIR
      Writes, for every record our headers in HEADER_DIR declare, a list macro of its fields
      in declaration order, reserve fields left out:
      #define CTP_FIELDS_CThostFtdcOrderField(F) F(BrokerID) F(InvestorID) ...
      The simulator's Python bindings expand it, one property per field.
  abi_probe.py symbols VENDOR_LIB OUR_LIB [OUR_DEPENDENCY...] [-- VENDOR_LIB OUR_LIB ...]
      For each vendor library, every symbol of the API classes it exports (nm -D
      --defined-only -C) must be exported by our library or its dependencies. The vtables of the
      abstract API classes are exempt: no client names them, since only the library makes
      API objects.
"""
import re
import subprocess
import sys
from pathlib import Path

CLASSES = {
    "ThostFtdcTraderApi.h": ("CThostFtdcTraderSpi", "CThostFtdcTraderApi"),
    "ThostFtdcMdApi.h": ("CThostFtdcMdSpi", "CThostFtdcMdApi"),
}


def records(text):
    for m in re.finditer(r"^struct (CThostFtdc\w+) \{(.*?)^\};", text, re.S | re.M):
        yield m.group(1), re.findall(r"^\s+\w+ (\w+);", m.group(2), re.M)


def methods(text, cls):
    body = re.search(r"^class (?:\w+ )?" + cls + r" \{(.*?)^\};", text, re.S | re.M).group(1)
    for m in re.finditer(r"\b(virtual|static) [^;{(]*?\b(\w+)\(", body):
        yield m.group(1), m.group(2)


def generate(out, folder):
    folder = Path(folder)
    types_h = (folder / "ThostFtdcUserApiDataType.h").read_text()
    struct_h = (folder / "ThostFtdcUserApiStruct.h").read_text()
    lines = [
        "// Made by ctp/abi/abi_probe.py: prints the layout of our CTP declarations.",
        "#include <cstddef>", "#include <cstdint>", "#include <cstdio>", "#include <cstring>",
        "#include <type_traits>", "#include <typeinfo>",
        '#include "ThostFtdcTraderApi.h"', '#include "ThostFtdcMdApi.h"', "",
        "template <class M> static void Slot(const char* name, M m) {",
        "    struct { std::uintptr_t ptr, adj; } raw;",
        "    static_assert(sizeof(raw) == sizeof(m));",
        "    std::memcpy(&raw, &m, sizeof raw);",
        '    std::printf("method %s slot %zu %s\\n", name, (std::size_t)((raw.ptr - 1) / sizeof(void*)),',
        "                typeid(M).name());",
        "}", "",
        "int main() {",
    ]
    for name in re.findall(r"^typedef \w+ (\w+)(?:\[\d+\])?;", types_h, re.M):
        lines.append(f'    std::printf("type {name} %zu %s\\n", sizeof({name}), typeid({name}).name());')
    for name in re.findall(r"^    (THOST_TERT_\w+)", types_h, re.M):
        lines.append(f'    std::printf("enum {name} %d\\n", (int){name});')
    for name in re.findall(r"^#define (THOST_FTDC_\w+) ", types_h, re.M):
        lines.append(f'    std::printf("const {name} %ld\\n", (long){name});')
    for rec, fields in records(struct_h):
        lines.append(f'    std::printf("record {rec} %zu %zu\\n", sizeof({rec}), alignof({rec}));')
        for f in fields:
            lines.append(f'    std::printf("field {rec}.{f} %zu %zu %s\\n", offsetof({rec}, {f}), '
                         f"sizeof({rec}::{f}), typeid(decltype({rec}::{f})).name());")
    for header, classes in CLASSES.items():
        text = (folder / header).read_text()
        for cls in classes:
            lines.append(f'    std::printf("class {cls} %zu %d %d\\n", sizeof({cls}), '
                         f"(int)std::has_virtual_destructor_v<{cls}>, (int)std::is_polymorphic_v<{cls}>);")
            for kind, name in methods(text, cls):
                if kind == "virtual":
                    lines.append(f'    Slot("{cls}::{name}", &{cls}::{name});')
                else:
                    lines.append(f'    std::printf("static {cls}::{name} %s\\n", typeid(&{cls}::{name}).name());')
    lines += ["    return 0;", "}", ""]
    Path(out).write_text("\n".join(lines))


def fields(out, folder):
    struct_h = (Path(folder) / "ThostFtdcUserApiStruct.h").read_text()
    lines = ["// Made by ctp/abi/abi_probe.py fields: every record's fields, reserve ones left out.",
             "#pragma once", ""]
    for name, members in records(struct_h):
        kept = " ".join(f"F({m})" for m in members if not m.startswith("reserve"))
        lines.append(f"#define CTP_FIELDS_{name}(F) {kept}")
    Path(out).write_text("\n".join(lines) + "\n")


def compare(ours, vendor):
    a = subprocess.run([ours], check=True, capture_output=True, text=True).stdout.splitlines()
    b = subprocess.run([vendor], check=True, capture_output=True, text=True).stdout.splitlines()
    differ = [(x, y) for x, y in zip(a, b) if x != y]
    for x, y in differ:
        print(f"ours:   {x}\nvendor: {y}")
    if len(a) != len(b):
        print(f"the probes printed {len(a)} and {len(b)} lines")
        return 1
    kinds = {}
    for line in a:
        kinds[line.split()[0]] = kinds.get(line.split()[0], 0) + 1
    print("compared: {} records, {} fields, {} constants ({} enumerators), {} types, {} classes, "
          "{} virtual methods, {} static functions".format(
              kinds.get("record", 0), kinds.get("field", 0), kinds.get("const", 0), kinds.get("enum", 0),
              kinds.get("type", 0), kinds.get("class", 0), kinds.get("method", 0), kinds.get("static", 0)))
    if differ:
        print(f"{len(differ)} differences from the vendor's SDK")
        return 1
    return 0


def exported(lib):
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", lib], check=True, capture_output=True,
                         text=True).stdout
    found = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and re.search(r"\bCThostFtdc(Trader|Md)Api\b", parts[2]):
            found.add(parts[2])
    return found


def symbols(args):
    groups = [[]]
    for arg in args:
        if arg == "--":
            groups.append([])
        else:
            groups[-1].append(arg)
    missing = 0
    for vendor, *ours in groups:
        wanted = {s for s in exported(vendor) if not s.startswith("vtable for ")}
        have = set().union(*(exported(lib) for lib in ours))
        for name in sorted(wanted - have):
            print(f"{Path(ours[0]).name}: missing {name}")
            missing += 1
        print(f"{Path(vendor).name}: {len(wanted)} API symbols, {len(wanted & have)} exported by ours")
    return 1 if missing else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "generate":
        generate(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "fields":
        fields(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    elif len(sys.argv) >= 4 and sys.argv[1] == "symbols":
        sys.exit(symbols(sys.argv[2:]))
    else:
        sys.exit(__doc__)
