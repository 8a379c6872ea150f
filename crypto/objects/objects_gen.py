#!/usr/bin/env python3
"""Turn the object table and the signature cross-reference into C++ tables.

    objects_gen.py TABLE XREF --dat OUT --xref OUT --mac OUT [--check-mac HEADER]

TABLE (objects.txt) holds one record per NID; XREF (obj_xref.txt) the
signature triples by short name.  The outputs are:

  --dat   the record array nid_objs[], the content octets so[] and the three
          sorted indexes sn_objs[], ln_objs[] and obj_objs[];
  --xref  the triples sorted by signature NID and the view of those with a
          digest sorted by (digest, key);
  --mac   the public NID_/SN_/LN_ constants.

With --check-mac the generated constants must match the committed public
header byte for byte; run with --mac pointing at that header to refresh it.

Every count and ordering rule the tables promise is checked here, and any
violation stops the build: the run-time lookups rely on them blindly.
"""

import argparse
import os
import re
import sys

NUM_NID = 1234
NUM_ASSIGNED = 1225
NUM_WITH_IDENTIFIER = 1090
NUM_ENCODING_INDEX = 1096
NUM_XREF = 49
NUM_XREF_WITH_DIGEST = 44
UNASSIGNED = {118, 124, 350, 511, 772, 774, 775, 1054, 1055}
# Records without identifier that the encoding index lists all the same.
INDEXED_WITHOUT_OCTETS = {0, 181, 393, 404, 645, 646}
# The one short (and long) name two records share.
SHARED_NAME = 'NULL'


class TableError(Exception):
    pass


def fail(where, message):
    raise TableError('%s: %s' % (where, message))


def encode_arcs(arcs, where):
    """Content octets of an identifier: base 128, the first two arcs combined."""
    if arcs[0] > 2:
        fail(where, 'first arc above 2')
    if arcs[0] < 2 and arcs[1] >= 40:
        fail(where, 'second arc of 40 or more under arc 0 or 1')
    values = [arcs[0] * 40 + arcs[1]] + arcs[2:]
    out = []
    for v in values:
        group = [v & 0x7F]
        v >>= 7
        while v:
            group.append(0x80 | (v & 0x7F))
            v >>= 7
        out.extend(reversed(group))
    return bytes(out)


def read_rows(path, nfields):
    rows = []
    with open(path, encoding='ascii') as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            fields = line.split(' | ')
            if len(fields) != nfields:
                fail('%s:%d' % (path, lineno), 'expected %d fields separated by " | "' % nfields)
            rows.append(('%s:%d' % (os.path.basename(path), lineno), [x.strip() for x in fields]))
    return rows


def load_table(path):
    records = []
    for where, (nid_text, sn, ln, ident, source) in read_rows(path, 5):
        if not nid_text.isdigit() or int(nid_text) != len(records):
            fail(where, 'NIDs must run from 0 upwards without gaps (expected %d)' % len(records))
        nid = len(records)
        if not source:
            fail(where, 'every row names its source')
        if source == 'unassigned':
            if (sn, ln, ident) != ('-', '-', '-'):
                fail(where, 'an unassigned NID carries no names or identifier')
            records.append(None)
            continue
        if not sn or not ln or sn == '-' or ln == '-':
            fail(where, 'an assigned record has both names')
        if re.search(r'[\s,"\']', sn):
            fail(where, 'short name %r holds white space, a comma or a quote' % sn)
        octets = b''
        if ident in ('-', 'reserved') or re.fullmatch(r'[0-2]', ident):
            indexed = ident != '-'
        elif re.fullmatch(r'[0-2](\.(0|[1-9][0-9]*))+', ident):
            octets = encode_arcs([int(a) for a in ident.split('.')], where)
            indexed = True
        else:
            fail(where, 'identifier %r is neither dotted decimal nor "-" or "reserved"' % ident)
        records.append({'nid': nid, 'sn': sn, 'ln': ln, 'ident': ident, 'octets': octets,
                        'indexed': indexed, 'where': where})
    return records


def check_table(records):
    if len(records) != NUM_NID:
        fail('table', '%d records, expected %d' % (len(records), NUM_NID))
    free = {i for i, r in enumerate(records) if r is None}
    if free != UNASSIGNED:
        fail('table', 'unassigned NIDs %s, expected %s' % (sorted(free), sorted(UNASSIGNED)))
    assigned = [r for r in records if r is not None]
    if len(assigned) != NUM_ASSIGNED:
        fail('table', '%d assigned records, expected %d' % (len(assigned), NUM_ASSIGNED))
    if (records[0]['sn'], records[0]['ln'], records[0]['octets']) != ('UNDEF', 'undefined', b''):
        fail('table', 'record 0 must be UNDEF / undefined without identifier')
    with_octets = [r for r in assigned if r['octets']]
    if len(with_octets) != NUM_WITH_IDENTIFIER:
        fail('table', '%d records with an identifier, expected %d' % (len(with_octets), NUM_WITH_IDENTIFIER))
    bare = {r['nid'] for r in assigned if r['indexed'] and not r['octets']}
    if bare != INDEXED_WITHOUT_OCTETS:
        fail('table', 'records indexed without identifier %s, expected %s'
             % (sorted(bare), sorted(INDEXED_WITHOUT_OCTETS)))
    for key in ('sn', 'ln'):
        seen = {}
        for r in assigned:
            if r[key] in seen and r[key] != SHARED_NAME:
                fail(r['where'], '%s %r already used by NID %d' % (key, r[key], seen[r[key]]))
            seen[r[key]] = r['nid']
    # A long name that is another record's short name would make text lookups ambiguous.
    by_sn = {r['sn']: r['nid'] for r in assigned}
    for r in assigned:
        other = by_sn.get(r['ln'])
        if other is not None and other != r['nid'] and r['ln'] != SHARED_NAME:
            fail(r['where'], 'long name %r is the short name of NID %d' % (r['ln'], other))


def sorted_index(records, key):
    return [r['nid'] for r in sorted((r for r in records if r is not None), key=lambda r: (key(r), r['nid']))]


def check_order(index, records, key, what, allow_equal):
    for a, b in zip(index, index[1:]):
        ka, kb = key(records[a]), key(records[b])
        if ka > kb or (ka == kb and not allow_equal(records[a], records[b])):
            fail('table', '%s index out of order at NIDs %d, %d' % (what, a, b))


def encoding_key(r):
    return (len(r['octets']), r['octets'])


def build_indexes(records):
    by_sn = sorted_index(records, lambda r: r['sn'].encode())
    by_ln = sorted_index(records, lambda r: r['ln'].encode())
    by_obj = [n for n in sorted_index(records, encoding_key) if records[n]['indexed']]
    shared = lambda a, b: a['sn'] == SHARED_NAME
    check_order(by_sn, records, lambda r: r['sn'].encode(), 'short-name', shared)
    check_order(by_ln, records, lambda r: r['ln'].encode(), 'long-name', shared)
    # Two names for one arc (1.3 is both "org" and "identified-organization") are
    # legitimate; equal encodings sort by NID and the lookup takes the first.
    check_order(by_obj, records, encoding_key, 'encoding', lambda a, b: a['nid'] < b['nid'])
    if len(by_sn) != NUM_ASSIGNED or len(by_ln) != NUM_ASSIGNED:
        fail('table', 'name indexes must list every assigned record')
    if len(by_obj) != NUM_ENCODING_INDEX:
        fail('table', 'encoding index holds %d records, expected %d' % (len(by_obj), NUM_ENCODING_INDEX))
    return by_sn, by_ln, by_obj


def load_xref(path, records):
    nid_of = {r['sn']: r['nid'] for r in records if r is not None and r['sn'] != SHARED_NAME}
    triples = []
    for where, fields in read_rows(path, 3):
        for name in fields:
            if name not in nid_of:
                fail(where, 'unknown short name %r' % name)
        triples.append(tuple(nid_of[x] for x in fields) + (where,))
    if len(triples) != NUM_XREF:
        fail(path, '%d triples, expected %d' % (len(triples), NUM_XREF))
    by_sign = sorted(triples)
    for a, b in zip(by_sign, by_sign[1:]):
        if a[0] == b[0]:
            fail(b[3], 'signature NID %d listed twice' % b[0])
    view = sorted((i for i, t in enumerate(by_sign) if t[1] != 0),
                  key=lambda i: (by_sign[i][1], by_sign[i][2], by_sign[i][0]))
    if len(view) != NUM_XREF_WITH_DIGEST:
        fail(path, '%d triples with a digest, expected %d' % (len(view), NUM_XREF_WITH_DIGEST))
    return by_sign, view


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def c_name(sn):
    name = re.sub(r'[^A-Za-z0-9_]', '_', sn)
    if name[0].isdigit():
        name = '_' + name
    return name


HEADER_NOTE = '/* Generated by crypto/objects/objects_gen.py from crypto/objects/objects.txt; do not edit. */\n'


def emit_dat(records, by_sn, by_ln, by_obj):
    out = [HEADER_NOTE]
    offsets = {}
    blob = bytearray()
    for r in records:
        if r is not None and r['octets']:
            offsets[r['nid']] = len(blob)
            blob += r['octets']
    out.append('#define CRVN_NUM_NID %d\n#define CRVN_NUM_SN %d\n#define CRVN_NUM_LN %d\n#define CRVN_NUM_OBJ %d\n\n'
               % (NUM_NID, len(by_sn), len(by_ln), len(by_obj)))
    out.append('static const unsigned char so[%d] = {\n' % len(blob))
    for r in records:
        if r is not None and r['octets']:
            octs = ', '.join('0x%02X' % b for b in r['octets'])
            out.append('    %s, /* [%5d] %s */\n' % (octs, offsets[r['nid']], r['sn']))
    out.append('};\n\n')
    out.append('static const ASN1_OBJECT nid_objs[CRVN_NUM_NID] = {\n')
    for n, r in enumerate(records):
        if r is None:
            out.append('    {NULL, NULL, 0, 0, NULL, 0}, /* %d unassigned */\n' % n)
        elif r['octets']:
            out.append('    {%s, %s, %d, %d, &so[%d], 0},\n'
                       % (c_string(r['sn']), c_string(r['ln']), n, len(r['octets']), offsets[n]))
        else:
            out.append('    {%s, %s, %d, 0, NULL, 0},\n' % (c_string(r['sn']), c_string(r['ln']), n))
    out.append('};\n\n')
    for name, index, what in (('sn_objs', by_sn, 'sn'), ('ln_objs', by_ln, 'ln'), ('obj_objs', by_obj, 'ident')):
        out.append('static const unsigned short %s[%d] = {\n' % (name, len(index)))
        for n in index:
            out.append('    %d, /* %s */\n' % (n, records[n][what].replace('*/', '* /')))
        out.append('};\n\n')
    return ''.join(out)


def emit_xref(records, by_sign, view):
    out = [HEADER_NOTE.replace('objects.txt', 'obj_xref.txt')]
    out.append('#define CRVN_NUM_SIGOID %d\n#define CRVN_NUM_SIGOID_XREF %d\n\n' % (len(by_sign), len(view)))
    out.append('static const nid_triple sigoid_srt[CRVN_NUM_SIGOID] = {\n')
    for s, d, k, _ in by_sign:
        out.append('    {%d, %d, %d}, /* %s */\n' % (s, d, k, records[s]['sn']))
    out.append('};\n\n')
    out.append('static const nid_triple *const sigoid_srt_xref[CRVN_NUM_SIGOID_XREF] = {\n')
    for i in view:
        out.append('    &sigoid_srt[%d],\n' % i)
    out.append('};\n')
    return ''.join(out)


def emit_mac(records):
    out = ['/*\n * NIDs, short names and long names of the built-in objects.\n'
           ' * Generated by crypto/objects/objects_gen.py from crypto/objects/objects.txt; do not edit.\n'
           ' * The two placeholder records named "NULL" (393 and 404) have no constants.\n */\n',
           '#ifndef CORVANE_OBJ_MAC_H\n#define CORVANE_OBJ_MAC_H\n\n',
           '#define NID_undef 0\n#define SN_undef "UNDEF"\n#define LN_undef "undefined"\n\n']
    seen = {}
    for r in records:
        if r is None or r['sn'] == SHARED_NAME:
            continue
        name = c_name(r['sn'])
        if name in seen:
            fail(r['where'], 'constant name %s already taken by NID %d' % (name, seen[name]))
        seen[name] = r['nid']
        out.append('#define SN_%s %s\n#define LN_%s %s\n#define NID_%s %d\n'
                   % (name, c_string(r['sn']), name, c_string(r['ln']), name, r['nid']))
    out.append('\n#endif\n')
    return ''.join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding='ascii', newline='\n') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('table')
    ap.add_argument('xref')
    ap.add_argument('--dat')
    ap.add_argument('--xref-out', dest='xref_out')
    ap.add_argument('--mac')
    ap.add_argument('--check-mac', dest='check_mac')
    args = ap.parse_args()
    try:
        records = load_table(args.table)
        check_table(records)
        by_sn, by_ln, by_obj = build_indexes(records)
        by_sign, view = load_xref(args.xref, records)
        mac = emit_mac(records)
    except TableError as e:
        sys.stderr.write('objects_gen: %s\n' % e)
        return 1
    if args.check_mac:
        with open(args.check_mac, encoding='ascii', newline='\n') as f:
            if f.read() != mac:
                sys.stderr.write('objects_gen: %s does not match the object table; refresh it with\n'
                                 '  python3 crypto/objects/objects_gen.py crypto/objects/objects.txt '
                                 'crypto/objects/obj_xref.txt --mac include/corvane/obj_mac.h\n' % args.check_mac)
                return 1
    if args.dat:
        write_if_changed(args.dat, emit_dat(records, by_sn, by_ln, by_obj))
    if args.xref_out:
        write_if_changed(args.xref_out, emit_xref(records, by_sign, view))
    if args.mac:
        write_if_changed(args.mac, mac)
    return 0


if __name__ == '__main__':
    sys.exit(main())
