#pragma once
// Class, interface and type-library identities of the two extension libraries.
#include <windows.h>

#include <oaidl.h>

// {7C588EDD-64DA-4E94-86D3-36EABA70C7FF}
inline constexpr CLSID CLSID_ExplorerCommandExt = {
    0x7C588EDD, 0x64DA, 0x4E94, {0x86, 0xD3, 0x36, 0xEA, 0xBA, 0x70, 0xC7, 0xFF}};
// {360F7498-3445-4F49-89E7-733364544B25}
inline constexpr IID IID_IExplorerCommandExt = {
    0x360F7498, 0x3445, 0x4F49, {0x89, 0xE7, 0x73, 0x33, 0x64, 0x54, 0x4B, 0x25}};
// {5AC2C367-B180-4878-A08D-F8B75B913A05}
inline constexpr GUID LIBID_LsExtShellLib = {
    0x5AC2C367, 0xB180, 0x4878, {0xA0, 0x8D, 0xF8, 0xB7, 0x5B, 0x91, 0x3A, 0x05}};

// {ACD0927C-DF8C-4AA5-8E74-7F8747CE7212}
inline constexpr CLSID CLSID_ContextMenuExt = {
    0xACD0927C, 0xDF8C, 0x4AA5, {0x8E, 0x74, 0x7F, 0x87, 0x47, 0xCE, 0x72, 0x12}};
// {696F4964-D440-4DB2-B118-A4F964481297}
inline constexpr IID IID_IContextMenuExt = {
    0x696F4964, 0xD440, 0x4DB2, {0xB1, 0x18, 0xA4, 0xF9, 0x64, 0x48, 0x12, 0x97}};
// {595D8E31-C2B5-4259-961D-C8DCEF02D177}
inline constexpr GUID LIBID_LsExtLib = {0x595D8E31, 0xC2B5, 0x4259, {0x96, 0x1D, 0xC8, 0xDC, 0xEF, 0x02, 0xD1, 0x77}};

// The libraries' empty dual interfaces: IDispatch with nothing of their own.
struct IExplorerCommandExt : public IDispatch {};
struct IContextMenuExt : public IDispatch {};
