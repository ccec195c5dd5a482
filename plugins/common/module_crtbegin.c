/* Stands in for the toolchain's crtbegin.o in our module DLLs (see tunari_add_module). It
 * registers the DLL's unwind tables with the unwinder linked into the DLL itself, as the
 * toolchain's does once it has asked the loader for a shared libgcc DLL by name; that search
 * through the whole DLL path is what the loader spends most of a module's load on, and a
 * shared libgcc, when some other DLL has one loaded, is not the unwinder our code throws
 * through. */
struct UnwinderObject {
    void *words[8]; /* at least the unwinder's own record of a registered table */
};

extern void __register_frame_info(const void *table, struct UnwinderObject *object);
extern void *__deregister_frame_info(const void *table);
extern int atexit(void (*function)(void));

/* Linked first, so it marks the start of the DLL's .eh_frame; crtend.o ends it. */
static const char ehFrameStart[] __attribute__((used, section(".eh_frame"), aligned(4))) = {};
static struct UnwinderObject unwinderObject;

void __gcc_deregister_frame(void)
{
    __deregister_frame_info(ehFrameStart);
}

/* Called by crtend.o's constructor, before any other. */
void __gcc_register_frame(void)
{
    __register_frame_info(ehFrameStart, &unwinderObject);
    atexit(__gcc_deregister_frame);
}
