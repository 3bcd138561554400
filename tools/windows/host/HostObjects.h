/*
 * Host-side implementations of the VST3 interfaces a module calls back into: the host application,
 * component handler, attribute lists and messages, memory streams, event lists, parameter change
 * queues and the plug frame. Each derives from HostObject, which counts references from one and
 * looks up the listed interfaces, so whoever calls new owns the first reference and must release
 * it. Ptr holds interfaces obtained from the module and releases them on reset or destruction, and
 * queryFrom fills a Ptr through queryInterface. narrow, wide and quoted convert and format strings
 * for the check messages.
 */
#pragma once

// The host's side of the COM-like objects a VST3 module talks to, and the few
// helpers for their interface pointers and strings.

#include <windows.h>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

// Keeps ASCII code units and turns each other UTF-16 unit into '?', so non-ASCII titles compare
// unequal to ASCII expectations. A null pointer gives an empty string.
inline std::string narrow (const char16* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 0x80 ? (char) *text : '?';
    return out;
}

// Widens each byte on its own, so only ASCII input gives the intended UTF-16. The text must not be
// null.
inline std::u16string wide (const char* text)
{
    std::u16string out;
    for (; *text != 0; ++text)
        out += (char16_t) (unsigned char) *text;
    return out;
}

inline std::string quoted (const std::string& s) { return "\"" + s + "\""; }

// A controller with no state of its own answers kNotImplemented; anything
// else but success is a refusal.
inline bool acceptedOrNone (tresult r) { return r == kResultOk || r == kNotImplemented; }

// Owns one reference to an interface. Copying is deleted so the reference is released exactly
// once.
template <typename T>
struct Ptr
{
    T* p = nullptr;
    Ptr() = default;
    Ptr (const Ptr&) = delete;
    Ptr& operator= (const Ptr&) = delete;
    ~Ptr() { reset(); }
    void reset() { if (p != nullptr) p->release(); p = nullptr; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    // Releases the current interface before handing out the slot's address, so passing out() to
    // queryInterface or createInstance never leaks an earlier reference.
    void** out() { reset(); return reinterpret_cast<void**> (&p); }
};

template <typename T>
inline bool queryFrom (FUnknown* from, Ptr<T>& to)
{
    // Success needs both kResultOk and a non-null pointer. Whatever `to` held before is released
    // by out() whether or not the query succeeds.
    return from != nullptr && from->queryInterface (T::iid, to.out()) == kResultOk && to;
}

template <typename... Interfaces>
class HostObject : public Interfaces...
{
public:
    virtual ~HostObject() = default;

    // Every successful lookup adds a reference the caller must release. An unknown iid leaves *obj
    // null and returns kNoInterface.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = nullptr;
        // FUnknown is reached through the first listed interface because with several interfaces
        // it is an ambiguous base. Otherwise the fold tries each listed interface in order and
        // stops at the first match.
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *obj = static_cast<FUnknown*> (static_cast<First*> (this));
        else
            (tryInterface<Interfaces> (iid, obj) || ...);

        if (*obj == nullptr)
            return kNoInterface;
        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++refs; }

    // The object deletes itself when the last reference goes, and the count returned comes from
    // the local copy, not from the freed object.
    uint32 PLUGIN_API release() override
    {
        const auto left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

    template <typename I>
    bool tryInterface (const TUID iid, void** obj)
    {
        if (! FUnknownPrivate::iidEqual (iid, I::iid))
            return false;
        *obj = static_cast<I*> (this);
        return true;
    }

    // Starts at one: that reference belongs to whoever called new.
    std::atomic<uint32> refs { 1 };
};

// Keeps one map per value type, so an int and a string may share an id. Setting an id again
// overwrites its value.
class AttributeList : public HostObject<IAttributeList>
{
public:
    tresult PLUGIN_API setInt (AttrID id, int64 value) override { ints[id] = value; return kResultOk; }
    tresult PLUGIN_API getInt (AttrID id, int64& value) override { return get (ints, id, value); }
    tresult PLUGIN_API setFloat (AttrID id, double value) override { floats[id] = value; return kResultOk; }
    tresult PLUGIN_API getFloat (AttrID id, double& value) override { return get (floats, id, value); }

    tresult PLUGIN_API setString (AttrID id, const TChar* value) override
    {
        strings[id] = value != nullptr ? std::u16string (reinterpret_cast<const char16_t*> (value)) : std::u16string();
        return kResultOk;
    }

    // Copies at most sizeInBytes/2 - 1 characters and always terminates: a 10-byte buffer takes
    // "Sidechain" back as "Side" plus the terminator. A buffer smaller than one TChar is refused.
    tresult PLUGIN_API getString (AttrID id, TChar* out, uint32 sizeInBytes) override
    {
        const auto it = strings.find (id);
        if (it == strings.end() || sizeInBytes < sizeof (TChar))
            return kResultFalse;
        const auto n = std::min<size_t> (it->second.size(), sizeInBytes / sizeof (TChar) - 1);
        std::memcpy (out, it->second.data(), n * sizeof (TChar));
        out[n] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API setBinary (AttrID id, const void* data, uint32 size) override
    {
        auto* bytes = static_cast<const char*> (data);
        // The bytes are copied, so the caller's buffer may go away after the call.
        binaries[id].assign (bytes, bytes + size);
        return kResultOk;
    }

    tresult PLUGIN_API getBinary (AttrID id, const void*& data, uint32& size) override
    {
        const auto it = binaries.find (id);
        if (it == binaries.end())
            return kResultFalse;
        // The pointer points into the stored vector and stays valid until that id is set again or
        // the list is destroyed.
        data = it->second.data();
        size = (uint32) it->second.size();
        return kResultOk;
    }

private:
    template <typename Map, typename V>
    static tresult get (const Map& map, AttrID id, V& value)
    {
        const auto it = map.find (id);
        if (it == map.end())
            return kResultFalse;
        value = it->second;
        return kResultOk;
    }

    std::map<std::string, int64> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::u16string> strings;
    std::map<std::string, std::vector<char>> binaries;
};

class Message : public HostObject<IMessage>
{
public:
    // The message owns the attribute list's first reference and drops it when it is destroyed.
    // getAttributes hands the list out without adding a reference.
    ~Message() override { attributes->release(); }
    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId != nullptr ? newId : ""; }
    IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

private:
    std::string id;
    AttributeList* attributes = new AttributeList();
};

class HostApplication : public HostObject<IHostApplication>
{
public:
    // Copies the name with its terminator into the caller's 128-unit buffer.
    tresult PLUGIN_API getName (String128 name) override
    {
        const auto n = wide ("Murmelio VST3 test host");
        std::memcpy (name, n.c_str(), (n.size() + 1) * sizeof (char16));
        return kResultOk;
    }

    // Only IMessage and IAttributeList can be made, and only when asked for under their own
    // interface id. The new object's first reference goes to the caller.
    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** obj) override
    {
        *obj = nullptr;
        FUnknown* made = nullptr;
        if (FUnknownPrivate::iidEqual (cid, IMessage::iid) && FUnknownPrivate::iidEqual (iid, IMessage::iid))
            made = new Message();
        else if (FUnknownPrivate::iidEqual (cid, IAttributeList::iid) && FUnknownPrivate::iidEqual (iid, IAttributeList::iid))
            made = new AttributeList();
        if (made == nullptr)
            return kResultFalse;
        *obj = made;
        return kResultOk;
    }
};

class ComponentHandler : public HostObject<IComponentHandler>
{
public:
    // edits counts open gestures: beginEdit raises it and endEdit lowers it, so zero means every
    // gesture that was begun was also ended.
    tresult PLUGIN_API beginEdit (ParamID) override { ++edits; return kResultOk; }
    // Non-finite values and values outside 0 to 1 are counted, not refused, so the session can
    // check the count afterwards.
    tresult PLUGIN_API performEdit (ParamID, ParamValue value) override
    {
        if (! std::isfinite (value) || value < 0.0 || value > 1.0)
            ++badValues;
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (ParamID) override { --edits; return kResultOk; }
    // Flags from all restart requests accumulate with OR.
    tresult PLUGIN_API restartComponent (int32 flags) override { restartFlags |= flags; return kResultOk; }

    int edits = 0, badValues = 0;
    int32 restartFlags = 0;
};

// A growable in-memory stream. data and pos are public so the session can rewind it or inspect
// what was written.
class MemoryStream : public HostObject<IBStream, ISizeableStream>
{
public:
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Reads up to the end: with 10 bytes and pos 8, a 5-byte read copies 2. A read at or past
        // the end copies nothing and still succeeds.
        const auto n = std::max<int64> (0, std::min<int64> (numBytes, (int64) data.size() - pos));
        if (n > 0)
            std::memcpy (buffer, data.data() + pos, (size_t) n);
        pos += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        // Writing past the end grows the buffer, and resize fills any gap left by a seek beyond
        // the end with zeros.
        if ((size_t) (pos + numBytes) > data.size())
            data.resize ((size_t) (pos + numBytes));
        std::memcpy (data.data() + pos, buffer, (size_t) numBytes);
        pos += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 to, int32 mode, int64* result) override
    {
        // kIBSeekSet counts from 0, kIBSeekCur from pos and any other mode from the end. A
        // negative result is refused, while a position past the end is allowed.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos : (int64) data.size();
        if (base + to < 0)
            return kResultFalse;
        pos = base + to;
        if (result != nullptr)
            *result = pos;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* result) override
    {
        if (result != nullptr)
            *result = pos;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override { size = (int64) data.size(); return kResultOk; }
    tresult PLUGIN_API setStreamSize (int64 size) override { data.resize ((size_t) size); return kResultOk; }

    std::vector<char> data;
    int64 pos = 0;
};

// The session fills `events` directly before each block, and getEvent hands each event out by
// copy.
class EventList : public HostObject<IEventList>
{
public:
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kResultFalse;
        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Event& e) override { events.push_back (e); return kResultOk; }

    std::vector<Event> events;
};

class ParamValueQueue : public HostObject<IParamValueQueue>
{
public:
    explicit ParamValueQueue (ParamID idIn) : id (idIn) {}
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    // Points are appended in call order, and the new point's index is reported back.
    tresult PLUGIN_API addPoint (int32 offset, ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back (offset, value);
        return kResultOk;
    }

    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

class ParameterChanges : public HostObject<IParameterChanges>
{
public:
    ~ParameterChanges() override { clear(); }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index] : nullptr;
    }

    // Returns the existing queue when the id is already present, so each parameter has one queue.
    // The returned pointer stays owned by this list.
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
                return index = (int32) i, queues[i];
        index = (int32) queues.size();
        queues.push_back (new ParamValueQueue (id));
        return queues.back();
    }

    void set (ParamID id, ParamValue value)
    {
        int32 index = 0, point = 0;
        // Adds a single point at sample offset 0, so the value applies from the start of the
        // block.
        addParameterData (id, index)->addPoint (0, value, point);
    }

    // Each queue's only reference is the list's, so releasing it deletes the queue.
    void clear()
    {
        for (auto* q : queues)
            q->release();
        queues.clear();
    }

    std::vector<ParamValueQueue*> queues;
};

class PlugFrame : public HostObject<IPlugFrame>
{
public:
    // Passes the plug-in's resize request straight back to the view's onSize and counts it.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
    {
        if (view == nullptr || rect == nullptr)
            return kInvalidArgument;
        ++resizes;
        return view->onSize (rect);
    }

    int resizes = 0;
};
