#!/usr/bin/env python3
"""Writes the mRemoteNG connection files of this folder.

The passwords are enciphered here with python3-cryptography, independently
of the program's own cipher port, so that the reader is checked against a
second writer of the scheme: base64(salt16 || nonce16 || AES-256-GCM(text)
|| tag16), the salt also the associated data, the key PBKDF2-HMAC-SHA1 of
the master password over the salt. Salts and nonces are fixed so that the
files do not change from run to run.
"""
import base64
import hashlib
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

counter = 0


def seal(text, master, rounds):
    global counter
    counter += 1
    salt = bytes([counter]) * 16
    nonce = bytes([0x80 + counter]) * 16
    key = hashlib.pbkdf2_hmac('sha1', master.encode(), salt, rounds, 32)
    return base64.b64encode(salt + nonce + AESGCM(key).encrypt(nonce, text.encode(), salt)).decode()


def node(kind, name, inner='', **attrs):
    text = ' '.join(f'{k}="{v}"' for k, v in attrs.items())
    if inner:
        return f'<Node Name="{name}" Type="{kind}" {text}>\n{inner}</Node>\n'
    return f'<Node Name="{name}" Type="{kind}" {text} />\n'


def document(master, rounds, body, full=False):
    head = ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<mrng:Connections xmlns:mrng="urn:korvan-test:mremoteng" Name="Connections" Export="false" '
            f'EncryptionEngine="AES" BlockCipherMode="GCM" KdfIterations="{rounds}" '
            f'FullFileEncryption="{"true" if full else "false"}" '
            f'Protected="{seal("ThisIsNotProtected", master, rounds)}" ConfVersion="2.6"')
    if full:
        return head + '>' + seal(body, master, rounds) + '</mrng:Connections>\n'
    return head + '>\n' + body + '</mrng:Connections>\n'


def tree(master, rounds):
    p = lambda t: seal(t, master, rounds)
    return (
        node('Container', '机房',
             node('Container', '一楼',
                  node('Connection', '数据库', Hostname='192.0.2.20', Port='3389', Protocol='RDP',
                       Username='', Domain='', Password='', InheritUsername='true',
                       InheritDomain='true', InheritPassword='true'),
                  InheritUsername='true', InheritDomain='true', InheritPassword='true')
             + node('Connection', 'R&amp;D web', Hostname='192.0.2.21', Port='3390', Protocol='RDP',
                    Username='ops', Domain='', Password=p('web&pw'), InheritUsername='false'),
             Username='dba', Domain='CORP', Password=p('容器密码'))
        + node('Connection', 'switch', Hostname='192.0.2.22', Port='22', Protocol='SSH2',
               Username='admin', Password=p('x'))
        + node('Connection', 'no host', Hostname='', Port='3389', Protocol='RDP', Username='u',
               Password='')
        + node('Connection', 'tampered', Hostname='192.0.2.23', Port='3389', Protocol='RDP',
               Username='t', Password=p('ok')[:-6] + 'AAAA==')
    )


open('confCons_default_master.xml', 'w').write(document('mR3m', 1000, tree('mR3m', 1000)))
open('confCons_custom_master.xml', 'w').write(
    document('korvan-master', 2000, tree('korvan-master', 2000)))
open('confCons_full_file.xml', 'w').write(
    document('mR3m', 1000, tree('mR3m', 1000), full=True))
