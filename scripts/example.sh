#!/usr/bin/env bash
# Builds tabsnap and runs its main job on an example: the long listing of /usr/bin becomes the
# table listing.DBF, whose structure and first records are then shown.
set -euo pipefail
cd "$(dirname "$0")/.."
# The headers of --json's parser, which the build needs, where the machine lacks them.
if ! dpkg-query -W -f='${Status}' rapidjson-dev 2>/dev/null | grep -q '^install ok installed$'; then
  apt-cache show rapidjson-dev >/dev/null 2>&1 || apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends rapidjson-dev
fi
cmake --preset default >/dev/null
cmake --build --preset default --target tabsnap >/dev/null
tabsnap=$PWD/build/default/tabsnap

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# -K1 skips the "total" line; each field takes the next blank-separated value.
ls -l /usr/bin | "$tabsnap" -k1 perms,c,10 links,n,4 owner,c,8 group,c,8 size,n,10 \
  month,c,3 day,n,2 time,c,5 name,c,40 listing
python3 - listing.DBF <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
count, header_length, record_length = struct.unpack_from("<IHH", data, 4)
print(f"{sys.argv[1]}: {count} records of {record_length} bytes, header {header_length} bytes")
fields = []
for at in range(32, header_length - 1, 32):
    name = data[at:at + 11].split(b"\0")[0].decode()
    fields.append((name, chr(data[at + 11]), data[at + 16], data[at + 17]))
    print(f"  {name:<10} {chr(data[at + 11])} {data[at + 16]:>3} {data[at + 17]}")
for n in range(min(count, 5)):
    record = data[header_length + n * record_length:header_length + (n + 1) * record_length]
    at, values = 1, []
    for _, _, width, _ in fields:
        values.append(record[at:at + width].decode("latin-1").strip())
        at += width
    print("  " + " | ".join(values))
PY
