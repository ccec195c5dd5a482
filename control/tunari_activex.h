// CTunariActiveX, the control: ITunariX over the process-wide engine, and the OLE control
// interfaces, one base per concern over one shared ControlState. Apartment-threaded: the
// reference count is a plain integer. Aggregatable: an inner IUnknown serves lifetime and
// queries, every other interface delegates to the controlling unknown.
#pragma once

#include "control/TunariX.h"
#include "control/class_info.h"
#include "control/connection_point_container.h"
#include "control/control_state.h"
#include "control/data_object.h"
#include "control/in_place_objects.h"
#include "control/ole_control.h"
#include "control/ole_object.h"
#include "control/persistence.h"
#include "control/property_pages.h"
#include "control/quick_activation.h"
#include "control/type_info_dispatch.h"
#include "control/view_object.h"
#include "engine/engine_client.h"

// Constructed first, so the interface bases can be handed the state it holds.
struct ControlStateHolder {
    // One instance serves all interface bases, so a change made through one interface, such as a
    // new extent, is seen by the others. As part of the first base it is also destroyed last.
    ControlState controlState;
};

// ControlStateHolder must stay the first base, since the others take references into it while they
// are constructed. The class is final and is deleted only as its exact type, which is why the
// interface bases can do without virtual destructors.
class CTunariActiveX final : private ControlStateHolder,
                             public TypeInfoDispatch<ITunariX, &IID_ITunariX>,
                             public ViewObject,
                             public InPlaceObject,
                             public InPlaceActiveObject,
                             public OleControl,
                             public OleObject,
                             public StreamPersistence,
                             public ConnectionPointContainer,
                             public PropertyPages,
                             public QuickActivation,
                             public StoragePersistence,
                             public DataObject,
                             public ClassInfo,
                             public EngineClient {
public:
    // The plain form when outer is null, else the aggregated form (iid must then be IUnknown).
    static HRESULT Create(IUnknown* outer, REFIID iid, void** out);

    // This one override fills the slot in every inherited interface, so all of them answer alike.
    // It consults the controlling unknown, never the table directly; otherwise an aggregated
    // control would show an identity different from its outer object's.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return controlling_->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return controlling_->AddRef(); }
    // May destroy the control when the last reference goes, so a caller must not use the pointer
    // afterwards unless it holds another reference.
    STDMETHODIMP_(ULONG) Release() override { return controlling_->Release(); }

    // ITunariX, in slot order.
    STDMETHODIMP Initialize() override;
    // Ends the engine's run and then lets go of the module hold taken by Initialize. Destroying
    // the control does not do this by itself.
    STDMETHODIMP Deinitialize() override;
    STDMETHODIMP AppendFileToPlaylist(BSTR file) override;
    STDMETHODIMP Play() override;
    STDMETHODIMP GetFiletypes(VARIANT* retFileTypes) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    // The get_ and put_ pairs are the accessors of a COM property: the HRESULT reports the outcome
    // and the value travels through the parameter.
    STDMETHODIMP get_Position(LONG* pVal) override;
    STDMETHODIMP put_Position(LONG newVal) override;
    STDMETHODIMP get_Length(LONG* pVal) override;
    STDMETHODIMP get_Volume(LONG* pVal) override;
    STDMETHODIMP put_Volume(LONG newVal) override;
    STDMETHODIMP ClearPlaylist() override;
    STDMETHODIMP put_PlaylistPos(LONG newVal) override;
    STDMETHODIMP get_PlaylistPos(LONG* pVal) override;
    STDMETHODIMP NextTrack() override;
    STDMETHODIMP PreviousTrack() override;
    STDMETHODIMP GetCurrentPlaylistItem(VARIANT* filename, VARIANT* filetitle) override;
    STDMETHODIMP get_Shuffle(LONG* pVal) override;
    STDMETHODIMP put_Shuffle(LONG newVal) override;
    STDMETHODIMP get_Repeat(LONG* pVal) override;
    STDMETHODIMP put_Repeat(LONG newVal) override;
    STDMETHODIMP get_Status(LONG* pVal) override;
    STDMETHODIMP GetVersion(VARIANT* tunariVer, VARIANT* comVer) override;
    STDMETHODIMP get_Nb_Playlist_Items(LONG* pVal) override;
    STDMETHODIMP GetPlaylistItem(LONG Position, VARIANT* filename, VARIANT* filetitle, VARIANT* Length) override;
    // Position is an int here while its neighbours use LONG. Both are 32 bits wide on Windows, but
    // they are distinct types, and the override must match the interface exactly.
    STDMETHODIMP DeletePlaylistItem(int Position) override;
    STDMETHODIMP PlaylistSwapItems(LONG item1, LONG item2) override;
    STDMETHODIMP PlaylistSort() override;
    STDMETHODIMP PlaylistRandomize() override;
    STDMETHODIMP GetPlaylistItemHeaderInfos(LONG Position, VARIANT* is_infos, VARIANT* title, VARIANT* artist,
                                            VARIANT* album, VARIANT* comment, VARIANT* year, VARIANT* genre,
                                            VARIANT* bitrate, VARIANT* srate, VARIANT* stereo, VARIANT* vbr) override;
    STDMETHODIMP SavePlaylist(BSTR file) override;
    STDMETHODIMP GetCurrentFileInfos(VARIANT* bitrate, VARIANT* srate, VARIANT* stereo) override;
    STDMETHODIMP GetURLToLaunch(VARIANT* url) override;
    STDMETHODIMP SetProxy(BSTR proxyAdr) override;
    STDMETHODIMP SetLaunchURLEXE(BSTR exe_path) override;
    STDMETHODIMP AppendPLSToPlaylist(BSTR file) override;
    STDMETHODIMP AppendM3UToPlaylist(BSTR file) override;
    STDMETHODIMP IsStreamPlaying(VARIANT* pVal) override;
    STDMETHODIMP GetFileHeaderInfos(BSTR filename, VARIANT* is_infos, VARIANT* title, VARIANT* artist,
                                    VARIANT* album, VARIANT* comment, VARIANT* year, VARIANT* genre,
                                    VARIANT* bitrate, VARIANT* srate, VARIANT* stereo, VARIANT* vbr) override;

    // EngineClient.
    int EventSinkSlotCount() override;
    // The slot is an index in the range that EventSinkSlotCount describes. The sink found there is
    // called through IDispatch.
    void CallEventSink(int slot, const EngineEvent& event) override;
    // Lets the engine start playback along the same path as an outside caller, without knowing the
    // ITunariX type.
    void PlayThroughInterface() override;
    void ClearPlaylistThroughInterface() override;

private:
    // The non-delegating IUnknown: the object's own lifetime and its interface table.
    class InnerUnknown final : public IUnknown {
    public:
        // Only stores the reference. The owner is still under construction at this point, so
        // nothing may be called on it here.
        explicit InnerUnknown(CTunariActiveX& owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;

    private:
        // Cannot dangle, because this object is a member of its owner and lives exactly as long.
        CTunariActiveX& owner_;
    };

    // Private, so that Create is the way to make a control and the first reference is always
    // handled there.
    explicit CTunariActiveX(IUnknown* outer);
    // Private as well: the control cannot live on the stack or be deleted from outside, only
    // through the inner unknown's Release.
    ~CTunariActiveX();
    IUnknown* FindInterface(REFIID iid);

    // Declared before controlling_, whose initialiser may take its address.
    InnerUnknown inner_{*this};
    // Never null: either the outer unknown or inner_. It is a plain pointer without a reference of
    // its own, since a counted reference to the outer object would form a cycle that keeps both
    // alive.
    IUnknown* controlling_;
    // Changed only by InnerUnknown. Under aggregation, references to the other interfaces are
    // counted by the outer object and do not appear here.
    ULONG references_ = 0;
};
