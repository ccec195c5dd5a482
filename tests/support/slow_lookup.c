/* Preloaded into the wine of a test, built for the test's bitness: the host's getaddrinfo()
 * for a name under "slow-lookup.test" answers only after 5 s (that it does not know the
 * name), as a resolver that gets no answer does. Every other name goes to the C library.
 * Built without the C library's headers (the machine need not have its 32-bit development
 * files). */
struct addrinfo;
typedef int (*Lookup)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
extern void *dlsym(void *handle, const char *name);
extern unsigned int sleep(unsigned int seconds);
#define NEXT_OBJECT ((void *) -1l)
#define NAME_NOT_KNOWN (-2)

static int ends_with(const char *text, const char *end)
{
    unsigned long t = 0, e = 0;
    while (text[t]) ++t;
    while (end[e]) ++e;
    if (e > t) return 0;
    for (unsigned long i = 0; i < e; ++i)
        if (text[t - e + i] != end[i]) return 0;
    return 1;
}

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **found)
{
    if (node && ends_with(node, ".slow-lookup.test")) {
        sleep(5);
        return NAME_NOT_KNOWN;
    }
    return ((Lookup) dlsym(NEXT_OBJECT, "getaddrinfo"))(node, service, hints, found);
}
