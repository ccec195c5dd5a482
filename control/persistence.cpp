/*
 * Saves and loads the control's extent as three 32-bit fields: version, width and height. Both
 * persistence interfaces share the same two functions: one uses the stream it is given, the other
 * opens or creates a named stream inside the storage.
 */
#include "control/persistence.h"

#include "control/TunariX.h"

namespace {

const wchar_t kContentsStream[] = L"Contents";

// A short read is a failure too: the field would otherwise take bytes nobody wrote.
HRESULT ReadField(IStream* stream, DWORD& value) {
    // Read into a local first, so the caller's value stays unchanged when the read fails or is
    // short.
    DWORD field = 0;
    ULONG read = 0;
    HRESULT hr = stream->Read(&field, sizeof field, &read);
    if (FAILED(hr)) return hr;
    if (read != sizeof field) return STG_E_READFAULT;
    value = field;
    return S_OK;
}

// The number of bytes written is not asked for; success is judged by the result code alone.
HRESULT WriteField(IStream* stream, DWORD value) { return stream->Write(&value, sizeof value, nullptr); }

HRESULT ClassIdOut(CLSID* classId) {
    if (!classId) return E_POINTER;
    *classId = CLSID_ITunariActiveX;
    return S_OK;
}

} // namespace

HRESULT LoadExtent(IStream* stream, SIZEL& extent) {
    if (!stream) return E_POINTER;
    DWORD version = 0;
    HRESULT hr = ReadField(stream, version);
    if (FAILED(hr)) return hr;
    // A newer version is refused before the extent is touched; older ones are read with this same
    // layout.
    if (version > kPersistVersion) return E_FAIL;
    DWORD width = 0, height = 0;
    hr = ReadField(stream, width);
    if (FAILED(hr)) return hr;
    extent.cx = static_cast<LONG>(width);
    hr = ReadField(stream, height);
    if (FAILED(hr)) return hr;
    extent.cy = static_cast<LONG>(height);
    return S_OK;
}

HRESULT SaveExtent(IStream* stream, const SIZEL& extent) {
    if (!stream) return E_POINTER;
    // The first failure stops the later writes and is returned. An extent of 5064 by 5080 follows
    // the version as C8 13 00 00 D8 13 00 00.
    HRESULT hr = WriteField(stream, kPersistVersion);
    if (SUCCEEDED(hr)) hr = WriteField(stream, static_cast<DWORD>(extent.cx));
    if (SUCCEEDED(hr)) hr = WriteField(stream, static_cast<DWORD>(extent.cy));
    return hr;
}

STDMETHODIMP StreamPersistence::GetClassID(CLSID* classId) { return ClassIdOut(classId); }

STDMETHODIMP StreamPersistence::Load(LPSTREAM stream) { return LoadExtent(stream, state_.extent); }

// The clear-dirty flag is ignored; the extent is written on each call.
STDMETHODIMP StreamPersistence::Save(LPSTREAM stream, BOOL) { return SaveExtent(stream, state_.extent); }

STDMETHODIMP StoragePersistence::GetClassID(CLSID* classId) { return ClassIdOut(classId); }

STDMETHODIMP StoragePersistence::Load(IStorage* storage) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    // Compound files require exclusive sharing for a stream opened inside a storage.
    HRESULT hr = storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
    if (FAILED(hr)) return hr;
    return LoadExtent(stream.Get(), state_.extent);
}

STDMETHODIMP StoragePersistence::Save(IStorage* storage, BOOL) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    // STGM_CREATE replaces a stream left by an earlier save; without it, a second save into the
    // same storage would fail.
    HRESULT hr = storage->CreateStream(kContentsStream, STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0,
                                       stream.Put());
    if (FAILED(hr)) return hr;
    return SaveExtent(stream.Get(), state_.extent);
}
