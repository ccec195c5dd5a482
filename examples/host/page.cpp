/*
 * Scans HTML text once, left to right, and collects the parts a headless run uses. ReadPage moves
 * an index from one '<' to the next, cuts out the tag's name and hands the rest to ReadAttributes,
 * whose map then decides what the tag adds to the Page. Script elements go through AddScript,
 * which settles language, starting line and event binding. Other tags count only if they carry an
 * id, apart from the body's onload. The helpers share no state, so a change to the scan has to
 * keep just that index right.
 */
#include "examples/host/page.h"

#include <cwctype>

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = wchar_t(std::towlower(c));
    return text;
}

// Attributes of a tag, from just after its name to its closing '>'.
std::map<std::wstring, std::wstring> ReadAttributes(const std::wstring& tag) {
    // Names are lowered so that a lookup such as "classid" works for any spelling, while values
    // keep their case. A repeated name keeps its last value, and one without '=' gets an empty
    // value.
    std::map<std::wstring, std::wstring> attributes;
    size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (std::iswspace(tag[i]) || tag[i] == L'/')) ++i;
        size_t nameStart = i;
        while (i < tag.size() && !std::iswspace(tag[i]) && tag[i] != L'=' && tag[i] != L'/') ++i;
        // An empty name means the tag's end or a stray '='. Stopping here keeps the loop from
        // spinning on the same character.
        if (i == nameStart) break;
        std::wstring name = Lower(tag.substr(nameStart, i - nameStart));
        while (i < tag.size() && std::iswspace(tag[i])) ++i;
        std::wstring value;
        if (i < tag.size() && tag[i] == L'=') {
            ++i;
            while (i < tag.size() && std::iswspace(tag[i])) ++i;
            if (i < tag.size() && (tag[i] == L'"' || tag[i] == L'\'')) {
                wchar_t quote = tag[i++];
                size_t end = tag.find(quote, i);
                if (end == std::wstring::npos) end = tag.size();
                value = tag.substr(i, end - i);
                i = end + 1;
            } else {
                size_t start = i;
                while (i < tag.size() && !std::iswspace(tag[i])) ++i;
                value = tag.substr(start, i - start);
            }
        }
        attributes[name] = value;
    }
    return attributes;
}

std::wstring ScriptLanguage(const std::map<std::wstring, std::wstring>& attributes) {
    // Both "VBScript" and "text/vbscript" contain "vbs" once lowered; any other value, or no
    // attribute at all, gives JScript.
    for (const wchar_t* key : {L"language", L"type"}) {
        auto found = attributes.find(key);
        if (found != attributes.end() && Lower(found->second).find(L"vbs") != std::wstring::npos) return L"VBScript";
    }
    return L"JScript";
}

unsigned LineAt(const std::wstring& html, size_t offset) {
    unsigned line = 0;
    for (size_t i = 0; i < offset && i < html.size(); ++i)
        if (html[i] == L'\n') ++line;
    return line;
}

void AddScript(Page& page, const std::wstring& html, const std::map<std::wstring, std::wstring>& attributes,
               size_t textStart, size_t textEnd) {
    PageScript script;
    script.language = ScriptLanguage(attributes);
    script.text = html.substr(textStart, textEnd - textStart);
    script.line = LineAt(html, textStart);
    auto item = attributes.find(L"for");
    auto event = attributes.find(L"event");
    if (item != attributes.end() && event != attributes.end()) {
        script.forItem = item->second;
        size_t open = event->second.find(L'(');
        // With event="Progress(done, total)" open is 8, so the event is "Progress" and the
        // parameters are "done, total". Without a parenthesis, substr takes the whole value and
        // the parameters stay empty.
        script.event = event->second.substr(0, open);
        if (open != std::wstring::npos) {
            size_t close = event->second.find(L')', open);
            script.parameters = event->second.substr(open + 1, close == std::wstring::npos ? close : close - open - 1);
        }
    }
    page.scripts.push_back(script);
}

} // namespace

Page ReadPage(const std::wstring& html) {
    Page page;
    size_t i = 0;
    while ((i = html.find(L'<', i)) != std::wstring::npos) {
        if (html.compare(i, 4, L"<!--") == 0) {
            size_t end = html.find(L"-->", i + 4);
            i = end == std::wstring::npos ? html.size() : end + 3;
            continue;
        }
        size_t close = html.find(L'>', i);
        if (close == std::wstring::npos) break;
        size_t nameEnd = i + 1;
        while (nameEnd < close && !std::iswspace(html[nameEnd]) && html[nameEnd] != L'/') ++nameEnd;
        // The name of an end tag such as </p> stops at its slash and comes out empty, so it
        // matches none of the cases below.
        std::wstring tag = Lower(html.substr(i + 1, nameEnd - i - 1));
        std::map<std::wstring, std::wstring> attributes = ReadAttributes(html.substr(nameEnd, close - nameEnd));
        i = close + 1;
        if (tag == L"script") {
            // Lowering works character by character, so an offset in the lowered copy also fits
            // html. Jumping over the whole text keeps a '<' in script code from being read as a
            // tag; an unclosed script takes the rest of the page.
            size_t end = Lower(html.substr(i)).find(L"</script");
            size_t textEnd = end == std::wstring::npos ? html.size() : i + end;
            AddScript(page, html, attributes, i, textEnd);
            i = textEnd;
            continue;
        }
        if (tag == L"body" && attributes.count(L"onload")) page.onload = attributes[L"onload"];
        auto id = attributes.find(L"id");
        if (id == attributes.end()) continue;
        if (tag == L"object") {
            std::wstring classId = attributes[L"classid"];
            // "clsid:12AB" becomes "{12AB}"; a missing classid stays empty.
            if (Lower(classId.substr(0, 6)) == L"clsid:") classId = classId.substr(6);
            if (!classId.empty() && classId[0] != L'{') classId = L"{" + classId + L"}";
            page.objects.push_back({id->second, classId});
        } else {
            page.elements.push_back({id->second, attributes});
        }
    }
    return page;
}
