// What the host takes from a web page: its objects (<object id=... classid="clsid:...">),
// its scripts in order (with their language and, for <script for=... event=...>, the item
// and event they handle), its elements' ids with their attributes, and the body's onload.
// Tags are read the simple way a headless run needs: no entities, no nesting rules.
#pragma once

#include <map>
#include <string>
#include <vector>

struct PageScript {
    std::wstring language;  // "JScript" or "VBScript"
    std::wstring text;
    unsigned line;          // of the text's first character, 0-based
    std::wstring forItem;   // <script for=...>: the item whose event this is
    std::wstring event;     // its event name; parameters below
    std::wstring parameters;
};

struct PageObject {
    std::wstring id;
    std::wstring classId;   // "{...}"
};

struct PageElement {
    std::wstring id;
    std::map<std::wstring, std::wstring> attributes;  // names in lower case
};

struct Page {
    std::vector<PageObject> objects;
    std::vector<PageScript> scripts;
    std::vector<PageElement> elements;
    std::wstring onload;
};

Page ReadPage(const std::wstring& html);
