/*
 * Runs a script file or the scripts of a web page against COM objects and gives back an exit
 * status. Both paths keep one order: start the watchdog, read the file, fill items_, create
 * objects and engines, bind event handlers, run the text, then pump messages until the run ends.
 * Script text, timers and the message loop run on the calling thread, while the watchdog thread
 * shares timedOut_, finished_ and engines_ with it. A quit, a script error and a time-out noticed
 * by the host's thread meet in RequestQuit, where the first exit code stays.
 */
#include "examples/host/script_host.h"

#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "examples/common/event_connection.h"
#include "examples/host/host_objects.h"
#include "examples/host/page.h"
#include "examples/host/script_engine.h"
#include "examples/host/script_events.h"

namespace {

const wchar_t kControlProgId[] = L"TunariX.ITunariActiveX";
const wchar_t kControlItem[] = L"player";

bool ReadText(const std::wstring& path, std::wstring& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    // A UTF-8 byte order mark is left out, so that the engine does not meet it as a character of
    // the script.
    size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // UTF-8 when the bytes are UTF-8, else the system's code page.
    UINT codePage = CP_UTF8;
    // The strict flag makes the call give 0 for bytes that are not UTF-8, which is the sign to try
    // the code page: a lone byte E9 before a space fails here and is read through CP_ACP. An empty
    // file gives 0 as well, so the size is tested too, and its text stays empty.
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + skip, int(bytes.size() - skip),
                                    nullptr, 0);
    if (units == 0 && bytes.size() > skip) {
        codePage = CP_ACP;
        units = MultiByteToWideChar(CP_ACP, 0, bytes.data() + skip, int(bytes.size() - skip), nullptr, 0);
    }
    text.assign(size_t(units), L'\0');
    if (units > 0)
        MultiByteToWideChar(codePage, 0, bytes.data() + skip, int(bytes.size() - skip), &text[0], units);
    return true;
}

void PrintLine(FILE* stream, const std::wstring& line) {
    // A process without a console gets 0 here, and the system's code page takes over.
    UINT codePage = GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_ACP;
    int bytes = WideCharToMultiByte(codePage, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(codePage, 0, line.data(), int(line.size()), &text[0], bytes, nullptr, nullptr);
    std::fprintf(stream, "%s\n", text.c_str());
    // Flushed line by line because the watchdog may end the process with TerminateProcess, which
    // would lose text still in the buffer.
    std::fflush(stream);
}

// The end of the string literal that starts at text[at] (its quote): past its closing quote,
// or at the line's end when it has none.
size_t QuotedEnd(const std::wstring& text, size_t at) {
    wchar_t quote = text[at];
    for (size_t i = at + 1; i < text.size(); ++i) {
        // The character after a backslash is stepped over, so "a\"b" ends at its last quote. At a
        // line's end the line break itself is left to the caller.
        if (text[i] == L'\\') ++i;
        else if (text[i] == quote) return i + 1;
        else if (text[i] == L'\n') return i;
    }
    return text.size();
}

// The end of the regular expression literal that starts at text[at] (its slash).
size_t RegularExpressionEnd(const std::wstring& text, size_t at) {
    // A slash inside brackets does not close the literal: /[/]x/ ends at its third slash.
    bool inClass = false;
    for (size_t i = at + 1; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\\') ++i;
        else if (c == L'\n') return i;
        else if (c == L'[') inClass = true;
        else if (c == L']') inClass = false;
        else if (c == L'/' && !inClass) return i + 1;
    }
    return text.size();
}

// A slash after one of these (or at the start) begins a regular expression, not a division.
bool RegularExpressionMayFollow(wchar_t lastCode) {
    // lastCode is the last character that is neither white space nor part of a comment. In "a =
    // /x/" it is the equals sign, so a literal begins; in "a / b" it is the letter, so the slash
    // divides.
    return lastCode == L'\0' || std::wcschr(L"(,=:[!&|?{};+-*%<>~^", lastCode) != nullptr;
}

// Whether the code before "::" ends with "function NAME", NAME an item's name.
bool DeclaresItemEvent(const std::wstring& code) {
    // Read backwards from the end. For "function player", start is 9 and before is 8, and the
    // eight characters before that are the keyword. In "myfunction player" the keyword matches
    // too, but the letter in front of it makes it part of a longer name.
    size_t start = code.size();
    while (start > 0 && (std::iswalnum(code[start - 1]) || code[start - 1] == L'_')) --start;
    size_t before = start;
    while (before > 0 && std::iswspace(code[before - 1])) --before;
    if (start == code.size() || before == start || before < 8 || code.compare(before - 8, 8, L"function") != 0)
        return false;
    return before == 8 || !(std::iswalnum(code[before - 9]) || code[before - 9] == L'_');
}

// JScript's "function item::Event(" declares an event handler, which the engine would have
// to connect itself; wine's engine does not connect it to a control's connection point.
// The host declares it as the plain function item_Event instead and connects that, as it
// does VBScript's handlers. Only code is rewritten: string literals, regular expressions
// and comments keep their text.
std::wstring ItemEventFunctionsAsNames(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    wchar_t lastCode = L'\0';
    size_t i = 0;
    while (i < text.size()) {
        wchar_t c = text[i];
        wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
        size_t end = i;
        if (c == L'"' || c == L'\'') {
            end = QuotedEnd(text, i);
        } else if (c == L'/' && next == L'/') {
            end = std::min(text.find(L'\n', i), text.size());
        } else if (c == L'/' && next == L'*') {
            end = text.find(L"*/", i + 2);
            end = end == std::wstring::npos ? text.size() : end + 2;
        } else if (c == L'/' && RegularExpressionMayFollow(lastCode)) {
            end = RegularExpressionEnd(text, i);
        } else if (c == L':' && next == L':' && DeclaresItemEvent(out)) {
            // "function player::Stop(" becomes "function player_Stop(". No line break is added or
            // lost, so the lines in error reports still fit the file. The test looks at out, which
            // at this point ends just before the colons.
            out += L'_';
            lastCode = L'_';
            i += 2;
            continue;
        }
        if (end > i) {
            bool comment = c == L'/' && (next == L'/' || next == L'*');
            out.append(text, i, end - i);
            // A comment leaves lastCode alone, as if it were white space. A literal sets it to its
            // opening quote or slash, after which no regular expression may begin, so the slash in
            // "a" / 2 is a division.
            if (!comment) lastCode = c;
            i = end;
            continue;
        }
        out += c;
        if (!std::iswspace(c)) lastCode = c;
        ++i;
    }
    return out;
}

// One object serves one run: quit_, timedOut_ and finished_ are set once and not reset. It holds
// the references to objects, type information, engines and timer callbacks until Close.
class ScriptHost : public HostServices, public ScriptErrors {
public:
    ScriptHost(std::wstring file, std::vector<std::wstring> arguments, DWORD timeoutMs)
        : file_(std::move(file)), arguments_(std::move(arguments)), timeoutMs_(timeoutMs) {
        // Read from file_, since the parameter has been moved from by now.
        size_t slash = file_.find_last_of(L"\\/");
        scriptName_ = slash == std::wstring::npos ? file_ : file_.substr(slash + 1);
    }
    ~ScriptHost() override { Close(); }

    int RunScript(const wchar_t* language) {
        // Started first, so that the time-out also covers reading the file and creating the
        // control and the engine.
        StartWatchdog();
        std::wstring text;
        if (!ReadText(file_, text)) return Fail(kCannotLoad, L"cannot read " + file_);
        hostObject_ = new HostObject(*this);
        items_.push_back({L"WScript", hostObject_, nullptr, SCRIPTITEM_ISVISIBLE});
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(kControlProgId, &clsid)))
            return Fail(kCannotLoad, L"the TunariX control is not registered (regsvr32 TunariX.DLL)");
        int status = AddObject(kControlItem, clsid);
        if (status != 0) return status;
        // The engine is started after both items are in the list, because creating it adds the
        // items present at that time.
        if (!Engine(language)) return Fail(kCannotLoad, std::wstring(L"cannot start the ") + language + L" engine");
        // Bound before the text runs, so that an event raised by the script's own global code can
        // already reach a handler.
        BindHandlers();
        if (language == std::wstring(L"JScript")) text = ItemEventFunctionsAsNames(text);
        engines_[0]->Parse(text, file_, 0);
        if (Ending()) return exitCode_;
        // With no handler defined and no timer set, nothing is left to wait for and the run ends
        // like a plain script. Otherwise it goes on until a quit, an error or the time-out.
        if (DefinedHandlers() == 0 && timers_.empty()) return exitCode_;
        return Wait();
    }

    int RunPage(const std::vector<std::wstring>& query) {
        StartWatchdog();
        std::wstring html;
        if (!ReadText(file_, html)) return Fail(kCannotLoad, L"cannot read " + file_);
        Page page = ReadPage(html);

        hostObject_ = new HostObject(*this);
        PageNode* document = new PageNode();
        for (const PageElement& element : page.elements)
            for (const auto& attribute : element.attributes) document->Element(element.id)->Set(attribute.first, attribute.second);
        PageNode* location = new PageNode(document);
        std::wstring search;
        // The parts "a=1" and "b=2" give "?a=1&b=2"; with no parts the text stays empty and href
        // is the plain file.
        for (const std::wstring& part : query) search += (search.empty() ? L"?" : L"&") + part;
        location->Set(L"search", search);
        location->Set(L"href", L"file:///" + file_ + search);
        window_ = new WindowObject(*this, hostObject_, document, location);
        document->Release();
        location->Release();
        // SCRIPTITEM_GLOBALMEMBERS lets scripts use the window's members without writing its name.
        items_.push_back({L"window", window_, nullptr, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS});

        for (const PageObject& object : page.objects) {
            CLSID clsid;
            if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(object.classId.c_str()), &clsid)))
                return Fail(kCannotLoad, L"<object id=\"" + object.id + L"\">: not a class id: " + object.classId);
            int status = AddObject(object.id, clsid);
            if (status != 0) return status;
        }
        // BindHandlers covers the engines that exist when it runs, so every language of the page
        // is started before it. The first script's language becomes engines_[0], which also runs
        // the onload text and timer strings.
        for (const PageScript& script : page.scripts)
            if (!Engine(script.language.c_str()))
                return Fail(kCannotLoad, L"cannot start the " + script.language + L" engine");
        BindHandlers();

        unsigned forHandlers = 0;
        for (const PageScript& script : page.scripts) {
            ScriptEngine* engine = Engine(script.language.c_str());
            if (script.forItem.empty()) {
                std::wstring text = script.language == L"JScript" ? ItemEventFunctionsAsNames(script.text) : script.text;
                engine->Parse(text, file_, script.line);
            } else {
                // The number keeps two scripts for the same item and event apart:
                // ForEvent1_player_Stop and ForEvent2_player_Stop are separate functions, and both
                // are bound.
                std::wstring name = L"ForEvent" + std::to_wstring(++forHandlers) + L"_" + script.forItem + L"_" + script.event;
                if (!BindForHandler(script, engine, name))
                    return Fail(kScriptError, file_ + L": <script for=\"" + script.forItem + L"\" event=\"" +
                                                  script.event + L"\">: no such item or event");
                std::wstring text = script.language == L"VBScript"
                    ? L"Sub " + name + L"(" + script.parameters + L")\n" + script.text + L"\nEnd Sub\n"
                    : L"function " + name + L"(" + script.parameters + L") {\n" + script.text + L"\n}\n";
                engine->Parse(text, file_, script.line ? script.line - 1 : 0);
            }
            if (Ending()) return exitCode_;
        }
        // Comes after the page's scripts, so that the onload code can call their functions. A page
        // without scripts has no engine to run it in and goes straight on to waiting.
        if (!engines_.empty()) {
            if (!page.onload.empty()) engines_[0]->Parse(page.onload, file_ + L" <body onload>", 0);
            if (!Ending() && window_->OnLoad()) CallFunction(window_->OnLoad());
        }
        if (Ending()) return exitCode_;
        return Wait();
    }

    // HostServices
    void Echo(const std::wstring& line) override { PrintLine(stdout, line); }
    void RequestQuit(int code) override {
        // The first quit decides: if the script quits with 3 and an error follows while it
        // unwinds, the exit code stays 3.
        if (quit_) return;
        quit_ = true;
        exitCode_ = code;
    }
    bool Pump(DWORD milliseconds) override {
        DWORD start = GetTickCount();
        for (;;) {
            // Messages are served before the time is looked at, so Pump(0) handles what is waiting
            // and returns true. False tells the caller that the run is ending.
            DispatchWaiting();
            if (Ending()) return false;
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 it gives 32 ms.
            DWORD passed = GetTickCount() - start;
            if (milliseconds != INFINITE && passed >= milliseconds) return true;
            DWORD wait = milliseconds == INFINITE ? INFINITE : milliseconds - passed;
            // Returns at new input or when the time is up; the loop then serves the messages and
            // works out the remaining time afresh.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
        }
    }
    long StartTimer(const VARIANT& callback, DWORD milliseconds, bool repeat) override {
        // Without a window the system chooses the id and posts WM_TIMER to this thread's queue,
        // where DispatchWaiting picks it up. Returning 0 means that no timer was started.
        UINT_PTR id = SetTimer(nullptr, 0, milliseconds ? milliseconds : 1, nullptr);
        if (id == 0) return 0;
        Timer& timer = timers_[id];
        VariantInit(&timer.callback);
        // VariantCopyInd follows a by-reference variant, so the stored callback does not depend on
        // the caller's variable after the call.
        VariantCopyInd(&timer.callback, const_cast<VARIANT*>(&callback));
        timer.repeat = repeat;
        return long(id);
    }
    void EndTimer(long id) override {
        auto found = timers_.find(UINT_PTR(id));
        // An unknown id, or one that has already ended, is ignored.
        if (found == timers_.end()) return;
        KillTimer(nullptr, found->first);
        VariantClear(&found->second.callback);
        timers_.erase(found);
    }
    const std::vector<std::wstring>& Arguments() const override { return arguments_; }
    const std::wstring& ScriptName() const override { return scriptName_; }
    // Engines are asked in the order they were started, and the first that knows the name wins.
    // The pointer given out is the one the engine keeps, without a new reference.
    bool FindScriptGlobal(const wchar_t* name, IDispatch** globals, DISPID* id) override {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        for (ScriptEngine* engine : engines_) {
            IDispatch* candidate = engine->Globals();
            if (candidate && SUCCEEDED(candidate->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id))) {
                *globals = candidate;
                return true;
            }
        }
        return false;
    }

    // ScriptErrors: every error ends the run.
    bool Quitting() const override { return quit_ || timedOut_; }
    void Report(const std::wstring& where, const std::wstring& description) override {
        // What the time-out's interruption raises is no error of the script's.
        if (Ending()) return;
        PrintLine(stderr, where + L": " + description);
        RequestQuit(kScriptError);
    }

private:
    struct Timer {
        VARIANT callback;
        bool repeat;
    };
    // The event side of one object. AddObject hands a reference to this struct to a callback, so
    // sources_ holds it by pointer: the vector may then grow without moving it. object is borrowed
    // from objects_, while events is released in Close.
    struct Source {
        std::wstring item;
        IUnknown* object;
        ITypeInfo* events;
        EventConnection connection;
        ScriptEventSink* sink = nullptr;  // owned by the connection
    };

    int Fail(int status, const std::wstring& message) {
        PrintLine(stderr, L"tunari_script: " + message);
        return status;
    }

    // Creates an object and lists it as a named item. Its reference goes to objects_, from which
    // items_ and sources_ borrow. An object without class information or events is still usable by
    // its name, so just a failed creation gives an error status.
    int AddObject(const std::wstring& name, const CLSID& clsid) {
        IUnknown* object = nullptr;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (FAILED(hr)) {
            wchar_t code[16];
            swprintf(code, 16, L"0x%08lx", static_cast<unsigned long>(hr));
            return Fail(kCannotLoad, L"cannot create the object " + name + L" (" + code + L")");
        }
        ITypeInfo* coclass = nullptr;
        IProvideClassInfo* provider = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider)))) {
            if (FAILED(provider->GetClassInfo(&coclass))) coclass = nullptr;
            provider->Release();
        }
        objects_.push_back(object);
        if (coclass) typeInfos_.push_back(coclass);
        items_.push_back({name, object, coclass, SCRIPTITEM_ISVISIBLE | (coclass ? SCRIPTITEM_ISSOURCE : 0u)});
        ITypeInfo* events = nullptr;
        if (coclass && SUCCEEDED(DefaultSourceInfo(object, &events))) {
            sources_.emplace_back(new Source{name, object, events, {}, nullptr});
            Source& source = *sources_.back();
            hr = source.connection.Connect(object, [this, &source](const IID& iid) -> IDispatch* {
                source.sink = new ScriptEventSink(iid, [this](const std::wstring& handler, const std::wstring& description) {
                    if (!quit_) Report(handler, description);
                });
                return source.sink;
            });
            // A null sink marks a source without a connection, and the binding and counting
            // methods pass over it.
            if (FAILED(hr)) source.sink = nullptr;
        }
        return 0;
    }

    ScriptEngine* Engine(const wchar_t* language) {
        // Case is ignored, so "jscript" finds the engine started as "JScript" and the two share
        // their globals.
        for (ScriptEngine* engine : engines_)
            if (_wcsicmp(engine->Language().c_str(), language) == 0) return engine;
        ScriptEngine* engine = nullptr;
        if (FAILED(ScriptEngine::Create(language, items_, *this, &engine))) return nullptr;
        // The watchdog walks engines_ from its own thread, so the vector grows under the lock.
        // Create runs before the lock is taken, so a slow start does not hold up the time-out.
        std::lock_guard<std::mutex> held(watchLock_);
        engines_.push_back(engine);
        return engine;
    }

    // item_Event in every engine, for every event of every source.
    void BindHandlers() {
        for (auto& source : sources_) {
            if (!source->sink) continue;
            ForEachEvent(*source, [&](DISPID id, const std::wstring& event) {
                for (ScriptEngine* engine : engines_)
                    if (IDispatch* globals = engine->Globals()) source->sink->Bind(id, globals, source->item + L"_" + event);
            });
        }
    }

    // Binds one wrapper function to the named event, ignoring case in both names. The result is
    // false when no connected item has that name, its events do not include this one, or the
    // engine has no globals; RunPage then ends the run with an error.
    bool BindForHandler(const PageScript& script, ScriptEngine* engine, const std::wstring& name) {
        bool bound = false;
        for (auto& source : sources_) {
            if (!source->sink || _wcsicmp(source->item.c_str(), script.forItem.c_str()) != 0) continue;
            ForEachEvent(*source, [&](DISPID id, const std::wstring& event) {
                if (_wcsicmp(event.c_str(), script.event.c_str()) != 0 || !engine->Globals()) return;
                source->sink->Bind(id, engine->Globals(), name);
                bound = true;
            });
        }
        return bound;
    }

    template <typename Visit>
    void ForEachEvent(Source& source, Visit visit) {
        TYPEATTR* attributes = nullptr;
        if (FAILED(source.events->GetTypeAttr(&attributes))) return;
        for (UINT i = 0; i < attributes->cFuncs; ++i) {
            FUNCDESC* function = nullptr;
            if (FAILED(source.events->GetFuncDesc(i, &function))) continue;
            BSTR name = nullptr;
            UINT count = 0;
            // With room for one name, GetNames gives the event's own name and leaves out its
            // parameters. The visitor gets a copy, so the BSTR can be freed right after.
            if (SUCCEEDED(source.events->GetNames(function->memid, &name, 1, &count)) && name)
                visit(function->memid, std::wstring(name));
            SysFreeString(name);
            source.events->ReleaseFuncDesc(function);
        }
        source.events->ReleaseTypeAttr(attributes);
    }

    size_t DefinedHandlers() {
        size_t defined = 0;
        for (auto& source : sources_)
            if (source->sink) defined += source->sink->Defined();
        return defined;
    }

    void CallFunction(IDispatch* function) {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT answer;
        VariantInit(&answer);
        EXCEPINFO exception = {};
        // DISPID_VALUE calls the function object itself, here without arguments.
        HRESULT hr = function->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &answer,
                                      &exception, nullptr);
        std::wstring text = FAILED(hr) ? TakeExceptionText(exception, hr) : L"";
        // If the engine has already told OnScriptError of the failure, the run is quitting by now
        // and the error is not printed twice.
        if (FAILED(hr) && !Quitting()) Report(file_, text);
        VariantClear(&answer);
    }

    void RunTimer(UINT_PTR id) {
        auto found = timers_.find(id);
        if (found == timers_.end()) return;
        VARIANT callback;
        VariantInit(&callback);
        // The callback may end its own timer, which clears the stored variant, so a copy keeps the
        // function alive during the call.
        VariantCopy(&callback, &found->second.callback);
        // Ended before the call: a one-shot callback that pumps messages, as in a sleep, would
        // otherwise be started again by its own timer.
        if (!found->second.repeat) EndTimer(long(id));
        // A function object is called and a string is run as code in the first engine; a value of
        // another type does nothing.
        if (callback.vt == VT_DISPATCH && callback.pdispVal)
            CallFunction(callback.pdispVal);
        else if (callback.vt == VT_BSTR && !engines_.empty())
            engines_[0]->Parse(callback.bstrVal ? callback.bstrVal : L"", file_ + L" <timer>", 0);
        VariantClear(&callback);
    }

    void DispatchWaiting() {
        MSG message;
        // The quit is tested before each message, so once a handler quits, the messages behind it
        // stay in the queue and start no more script code.
        while (!Quitting() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The host's own timers are thread timers without a procedure.
            if (message.message == WM_TIMER && !message.hwnd && !message.lParam && timers_.count(message.wParam)) {
                RunTimer(message.wParam);
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    int Wait() {
        // Without a time limit Pump returns just when the run is ending, so exitCode_ is settled
        // by then.
        Pump(INFINITE);
        return exitCode_;
    }

    std::wstring TimedOutText() const {
        return L"tunari_script: timed out: the script did not quit within " + std::to_wstring(timeoutMs_ / 1000) + L" s";
    }

    // Whether the run ends: a quit was asked for, or the time-out passed, which then becomes
    // the run's end and exit status here, on the host's thread.
    bool Ending() {
        // The watchdog sets no more than the flag; quit_ and exitCode_ are written on the host's
        // thread and need no lock. A quit that came first keeps its code, and the message appears
        // once because RequestQuit sets quit_.
        if (timedOut_ && !quit_) {
            PrintLine(stderr, TimedOutText());
            RequestQuit(kTimedOut);
        }
        return quit_;
    }

    // With a time-out, a thread that waits for it, then interrupts whatever script code runs
    // (a loop, a long WScript.Sleep, a handler that never returns) and wakes the message
    // loop. An engine that cannot be interrupted keeps its thread; then, a moment later, the
    // watchdog ends the process itself with the time-out's status.
    void StartWatchdog() {
        // A time-out of 0 means no limit, and no thread is started.
        if (timeoutMs_ == 0) return;
        DWORD hostThread = GetCurrentThreadId();
        watchdog_ = std::thread([this, hostThread] {
            std::unique_lock<std::mutex> held(watchLock_);
            // The lock is free while the thread waits, so Engine and StopWatchdog can take it.
            // Testing finished_ covers a run that ends before the wait begins, and a wake-up
            // without cause.
            if (watchWake_.wait_for(held, std::chrono::milliseconds(timeoutMs_), [this] { return finished_; })) return;
            // Set before the interruption, so that the error it raises in a script finds
            // Quitting() true and is not reported as the script's own.
            timedOut_ = true;
            for (ScriptEngine* engine : engines_) engine->Interrupt();
            // WM_NULL asks for nothing; it ends the wait in Pump, which then sees the time-out
            // through Ending.
            PostThreadMessageW(hostThread, WM_NULL, 0, 0);
            if (watchWake_.wait_for(held, std::chrono::milliseconds(kInterruptGraceMs), [this] { return finished_; }))
                return;
            PrintLine(stderr, TimedOutText());
            TerminateProcess(GetCurrentProcess(), kTimedOut);
        });
    }

    void StopWatchdog() {
        if (!watchdog_.joinable()) return;
        {
            // The inner block gives the lock back before the join, because the watchdog must take
            // it again to leave its wait.
            std::lock_guard<std::mutex> held(watchLock_);
            finished_ = true;
        }
        watchWake_.notify_all();
        watchdog_.join();
    }

    void Close() {
        // The order matters. The watchdog is joined first, as it uses the engines. Timers and
        // event connections go next, so nothing calls into an engine being closed. The engines
        // follow, and the objects they may refer to are released after them.
        StopWatchdog();
        while (!timers_.empty()) EndTimer(long(timers_.begin()->first));
        for (auto& source : sources_) {
            source->connection.Disconnect();
            source->events->Release();
        }
        sources_.clear();
        for (ScriptEngine* engine : engines_) {
            engine->Close();
            engine->Release();
        }
        engines_.clear();
        for (ITypeInfo* info : typeInfos_) info->Release();
        typeInfos_.clear();
        for (IUnknown* object : objects_) object->Release();
        objects_.clear();
        if (window_) window_->Release();
        window_ = nullptr;
        if (hostObject_) hostObject_->Release();
        hostObject_ = nullptr;
        // The engines refer to this very list and look names up in it, so it is emptied after they
        // are closed.
        items_.clear();
    }

    std::wstring file_;
    std::wstring scriptName_;
    std::vector<std::wstring> arguments_;
    DWORD timeoutMs_;
    // How long interrupted script code has to unwind before the watchdog ends the process.
    static constexpr DWORD kInterruptGraceMs = 1000;
    bool quit_ = false;
    // Atomic because the watchdog writes it while the host's thread reads it without the lock.
    std::atomic<bool> timedOut_{false};
    std::mutex watchLock_;  // guards engines_ against the watchdog, and finished_
    std::condition_variable watchWake_;
    bool finished_ = false;
    std::thread watchdog_;
    int exitCode_ = 0;
    HostObject* hostObject_ = nullptr;
    WindowObject* window_ = nullptr;
    std::vector<NamedItem> items_;
    std::vector<IUnknown*> objects_;
    std::vector<ITypeInfo*> typeInfos_;
    std::vector<std::unique_ptr<Source>> sources_;
    std::vector<ScriptEngine*> engines_;
    std::map<UINT_PTR, Timer> timers_;
};

} // namespace

// COM must be initialised on the calling thread and stay so until this returns, since the host's
// destructor releases its COM objects after the status is known.
int RunScriptFile(const std::wstring& file, const wchar_t* language, std::vector<std::wstring> arguments,
                  DWORD timeoutMs) {
    ScriptHost host(file, std::move(arguments), timeoutMs);
    return host.RunScript(language);
}

int RunPageFile(const std::wstring& file, const std::vector<std::wstring>& query, DWORD timeoutMs) {
    ScriptHost host(file, {}, timeoutMs);
    return host.RunPage(query);
}
