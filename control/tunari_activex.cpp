/*
 * Implements the control object itself: creation, identity, lifetime and the scripting interface.
 * Queries arriving on any interface go to the controlling unknown, which is the inner unknown or,
 * under aggregation, the outer object; the inner unknown answers from a fixed interface table and
 * deletes the object when its count reaches zero. Playback and playlist methods hold no state here
 * and forward to the engine. In the other direction, the engine uses the control as a client to
 * fire events and to call back through its public interface.
 */
#include "control/tunari_activex.h"

#include <new>

#include "control/activation.h"
#include "control/module_lock.h"
#include "engine/automation.h"
#include "engine/lifecycle.h"
#include "engine/scripting.h"

namespace {

// The interface table, in the order a query is matched.
struct InterfaceEntry {
    // The address of the id is stored, not a copy, so FindInterface dereferences it for each
    // comparison.
    const IID* iid;
    // A function rather than a fixed pointer, because the address to return depends on the control
    // instance.
    IUnknown* (*cast)(CTunariActiveX*);
};

// Each interface base sits at its own offset with its own method table, so the static_cast must
// name the base in order to adjust the pointer. Casting the control's address blindly would hand
// out the wrong method table.
template <class Interface>
IUnknown* As(CTunariActiveX* control) {
    return static_cast<Interface*>(control);
}

// Older interfaces are served by the derived one that extends them: a query for IViewObject gets
// the IViewObjectEx pointer, whose table begins with the same methods. IPersist and IOleWindow are
// each inherited along two paths, and the entry here settles which one is used. An interface that
// is not listed cannot be obtained, even if the class implements it.
const InterfaceEntry kInterfaces[] = {
    {&IID_ITunariX, As<ITunariX>},
    {&IID_IDispatch, As<ITunariX>},
    {&IID_IViewObjectEx, As<IViewObjectEx>},
    {&IID_IViewObject2, As<IViewObjectEx>},
    {&IID_IViewObject, As<IViewObjectEx>},
    {&IID_IOleInPlaceObjectWindowless, As<IOleInPlaceObjectWindowless>},
    {&IID_IOleInPlaceObject, As<IOleInPlaceObjectWindowless>},
    {&IID_IOleWindow, As<IOleInPlaceObjectWindowless>},
    {&IID_IOleInPlaceActiveObject, As<IOleInPlaceActiveObject>},
    {&IID_IOleControl, As<IOleControl>},
    {&IID_IOleObject, As<IOleObject>},
    {&IID_IPersistStreamInit, As<IPersistStreamInit>},
    {&IID_IPersist, As<IPersistStreamInit>},
    {&IID_IConnectionPointContainer, As<IConnectionPointContainer>},
    {&IID_ISpecifyPropertyPages, As<ISpecifyPropertyPages>},
    {&IID_IQuickActivate, As<IQuickActivate>},
    {&IID_IPersistStorage, As<IPersistStorage>},
    {&IID_IDataObject, As<IDataObject>},
    {&IID_IProvideClassInfo, As<IProvideClassInfo2>},
    {&IID_IProvideClassInfo2, As<IProvideClassInfo2>},
};

} // namespace

HRESULT CTunariActiveX::Create(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Under aggregation the first pointer handed out must be the inner unknown, as the outer
    // object needs it to control the lifetime; so a request for anything else is refused.
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* control = new (std::nothrow) CTunariActiveX(outer);
    if (!control) return E_OUTOFMEMORY;
    // The object starts with a count of 0. This temporary reference makes it 1, a successful query
    // makes it 2, and the Release below leaves the caller's 1. If the query fails, the same
    // Release goes from 1 to 0.
    control->inner_.AddRef();
    HRESULT hr = control->inner_.QueryInterface(iid, out);
    control->inner_.Release(); // destroys the object when the query failed
    return hr;
}

// The bases receive a reference to controlState, which already exists because its holder is the
// first base. Without an outer object the control becomes its own controlling unknown through
// inner_.
CTunariActiveX::CTunariActiveX(IUnknown* outer)
    : TypeInfoDispatch(), ViewObject(controlState), InPlaceObject(controlState), InPlaceActiveObject(controlState),
      OleControl(controlState), OleObject(controlState), StreamPersistence(controlState),
      ConnectionPointContainer(DIID__ITunariXEvents), QuickActivation(controlState),
      StoragePersistence(controlState), DataObject(controlState),
      controlling_(outer ? outer : static_cast<IUnknown*>(&inner_)) {
    // The identity is set only after all bases are constructed, so no base constructor may rely on
    // it.
    controlState.identity = controlling_;
    LockModule();
}

// Going away never stops the engine; the engine only forgets this control as its source.
CTunariActiveX::~CTunariActiveX() {
    // The engine lets go first, while the object is still whole. The module lock taken in the
    // constructor is given back last, after the sinks are disconnected.
    EngineForgetClient(this);
    ::InPlaceDeactivate(controlState);
    DisconnectAllSinks();
    UnlockModule();
}

IUnknown* CTunariActiveX::FindInterface(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown)) {
        // In the plain form the ITunariX pointer serves as IUnknown, since its calls end up in
        // inner_ anyway. Under aggregation those calls would go to the outer object, so inner_
        // itself must be returned.
        return controlling_ == &inner_ ? As<ITunariX>(this) : static_cast<IUnknown*>(&inner_);
    }
    for (const InterfaceEntry& entry : kInterfaces) {
        if (IsEqualIID(iid, *entry.iid)) return entry.cast(this);
    }
    // The returned pointer carries no reference yet; the caller has to add one.
    return nullptr;
}

STDMETHODIMP CTunariActiveX::InnerUnknown::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    IUnknown* found = owner_.FindInterface(iid);
    *out = found;
    if (!found) return E_NOINTERFACE;
    // The reference is added through the pointer that was found, not through this object. Under
    // aggregation it therefore counts on the outer object, except for IUnknown, which counts here.
    found->AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CTunariActiveX::InnerUnknown::AddRef() { return ++owner_.references_; }

STDMETHODIMP_(ULONG) CTunariActiveX::InnerUnknown::Release() {
    // The count is copied to a local because the delete destroys the owner and this inner object
    // with it; no member may be touched afterwards.
    ULONG left = --owner_.references_;
    if (left == 0) delete &owner_;
    return left;
}

STDMETHODIMP CTunariActiveX::Initialize() {
    // The module is held before the engine starts and let go in Deinitialize after the engine
    // call, so the hold spans the engine's whole run. The leading :: selects the free function
    // instead of this method.
    HoldModuleForEngine();
    return ::Initialize(this);
}

STDMETHODIMP CTunariActiveX::Deinitialize() {
    // The result is kept so that the module hold is given back even when the engine reports a
    // failure.
    HRESULT hr = ::Deinitialize(this);
    ReleaseModuleForEngine();
    return hr;
}

STDMETHODIMP CTunariActiveX::AppendFileToPlaylist(BSTR file) { return scripting::AppendFileToPlaylist(file); }
// Play, NextTrack and PreviousTrack also pass the control itself. The destructor calls
// EngineForgetClient so that the engine does not go on referring to a destroyed control.
STDMETHODIMP CTunariActiveX::Play() { return scripting::Play(this); }
STDMETHODIMP CTunariActiveX::GetFiletypes(VARIANT* retFileTypes) {
    // Null is turned away here, before the engine is asked.
    if (!retFileTypes) return E_POINTER;
    return scripting::GetFiletypes(retFileTypes);
}
// Calls like this one name no control: they act on the process-wide engine, so several controls in
// one process share its playback and playlist.
STDMETHODIMP CTunariActiveX::Stop() { return scripting::Stop(); }
STDMETHODIMP CTunariActiveX::Pause() { return scripting::Pause(); }
STDMETHODIMP CTunariActiveX::get_Position(LONG* pVal) { return scripting::GetPosition(pVal); }
STDMETHODIMP CTunariActiveX::put_Position(LONG newVal) { return scripting::PutPosition(newVal); }
STDMETHODIMP CTunariActiveX::get_Length(LONG* pVal) { return scripting::GetLength(pVal); }
STDMETHODIMP CTunariActiveX::get_Volume(LONG* pVal) { return scripting::GetVolume(pVal); }
STDMETHODIMP CTunariActiveX::put_Volume(LONG newVal) { return scripting::PutVolume(newVal); }
STDMETHODIMP CTunariActiveX::ClearPlaylist() { return scripting::ClearPlaylist(); }
STDMETHODIMP CTunariActiveX::put_PlaylistPos(LONG newVal) { return scripting::PutPlaylistPos(newVal); }
STDMETHODIMP CTunariActiveX::get_PlaylistPos(LONG* pVal) { return scripting::GetPlaylistPos(pVal); }
STDMETHODIMP CTunariActiveX::NextTrack() { return scripting::NextTrack(this); }
STDMETHODIMP CTunariActiveX::PreviousTrack() { return scripting::PreviousTrack(this); }
STDMETHODIMP CTunariActiveX::GetCurrentPlaylistItem(VARIANT* filename, VARIANT* filetitle) {
    return scripting::GetCurrentPlaylistItem(filename, filetitle);
}
STDMETHODIMP CTunariActiveX::get_Shuffle(LONG* pVal) { return scripting::GetShuffle(pVal); }
STDMETHODIMP CTunariActiveX::put_Shuffle(LONG newVal) { return scripting::PutShuffle(newVal); }
STDMETHODIMP CTunariActiveX::get_Repeat(LONG* pVal) { return scripting::GetRepeat(pVal); }
STDMETHODIMP CTunariActiveX::put_Repeat(LONG newVal) { return scripting::PutRepeat(newVal); }
STDMETHODIMP CTunariActiveX::get_Status(LONG* pVal) { return scripting::GetStatus(pVal); }
STDMETHODIMP CTunariActiveX::GetVersion(VARIANT* tunariVer, VARIANT* comVer) {
    return scripting::GetVersion(tunariVer, comVer);
}
STDMETHODIMP CTunariActiveX::get_Nb_Playlist_Items(LONG* pVal) { return scripting::GetNbPlaylistItems(pVal); }
STDMETHODIMP CTunariActiveX::GetPlaylistItem(LONG Position, VARIANT* filename, VARIANT* filetitle, VARIANT* Length) {
    return scripting::GetPlaylistItem(Position, filename, filetitle, Length);
}
STDMETHODIMP CTunariActiveX::DeletePlaylistItem(int Position) { return scripting::DeletePlaylistItem(Position); }
STDMETHODIMP CTunariActiveX::PlaylistSwapItems(LONG item1, LONG item2) {
    return scripting::PlaylistSwapItems(item1, item2);
}
STDMETHODIMP CTunariActiveX::PlaylistSort() { return scripting::PlaylistSort(); }
STDMETHODIMP CTunariActiveX::PlaylistRandomize() { return scripting::PlaylistRandomize(); }
STDMETHODIMP CTunariActiveX::GetPlaylistItemHeaderInfos(LONG Position, VARIANT* is_infos, VARIANT* title,
                                                        VARIANT* artist, VARIANT* album, VARIANT* comment,
                                                        VARIANT* year, VARIANT* genre, VARIANT* bitrate,
                                                        VARIANT* srate, VARIANT* stereo, VARIANT* vbr) {
    return scripting::GetPlaylistItemHeaderInfos(Position, is_infos, title, artist, album, comment, year, genre,
                                                 bitrate, srate, stereo, vbr);
}
STDMETHODIMP CTunariActiveX::SavePlaylist(BSTR file) { return scripting::SavePlaylist(file); }
STDMETHODIMP CTunariActiveX::GetCurrentFileInfos(VARIANT* bitrate, VARIANT* srate, VARIANT* stereo) {
    return scripting::GetCurrentFileInfos(bitrate, srate, stereo);
}
STDMETHODIMP CTunariActiveX::GetURLToLaunch(VARIANT* url) { return scripting::GetURLToLaunch(url); }
STDMETHODIMP CTunariActiveX::SetProxy(BSTR proxyAdr) { return scripting::SetProxy(proxyAdr); }
STDMETHODIMP CTunariActiveX::SetLaunchURLEXE(BSTR exe_path) { return scripting::SetLaunchURLEXE(exe_path); }
STDMETHODIMP CTunariActiveX::AppendPLSToPlaylist(BSTR file) { return scripting::AppendPLSToPlaylist(file); }
STDMETHODIMP CTunariActiveX::AppendM3UToPlaylist(BSTR file) { return scripting::AppendM3UToPlaylist(file); }
STDMETHODIMP CTunariActiveX::IsStreamPlaying(VARIANT* pVal) { return scripting::IsStreamPlaying(pVal); }
STDMETHODIMP CTunariActiveX::GetFileHeaderInfos(BSTR filename, VARIANT* is_infos, VARIANT* title, VARIANT* artist,
                                                VARIANT* album, VARIANT* comment, VARIANT* year, VARIANT* genre,
                                                VARIANT* bitrate, VARIANT* srate, VARIANT* stereo, VARIANT* vbr) {
    return scripting::GetFileHeaderInfos(filename, is_infos, title, artist, album, comment, year, genre, bitrate,
                                         srate, stereo, vbr);
}

// Counts slots of the event connection point, the same numbering that CallEventSink takes.
int CTunariActiveX::EventSinkSlotCount() { return EventPoint().SlotCount(); }

// Sinks of the event point were queried for _ITunariXEvents, a dispatch interface.
void CTunariActiveX::CallEventSink(int slot, const EngineEvent& event) {
    automation::CallEventSink(static_cast<IDispatch*>(EventPoint().SinkAt(slot)), event);
}

// Goes through ITunariX like a call from the container, so it ends in Play above with this control
// as the source. The result is dropped because the callback returns nothing.
void CTunariActiveX::PlayThroughInterface() { static_cast<ITunariX*>(this)->Play(); }

void CTunariActiveX::ClearPlaylistThroughInterface() { static_cast<ITunariX*>(this)->ClearPlaylist(); }
