/* Loads portlink.dll by name the way a Windows program would, and checks its
 * exports and calling convention through Test alone. Out and Inp are only
 * looked up, never called: this program must not touch a port.
 * Prints one "PASS: ..." or "FAIL: ..." line per check; the exit status is
 * the number of failed checks. Build with i686-w64-mingw32-gcc. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

/* Calls fn(argument) with one 32-bit stack argument and reports in
 * *stackChange how far ESP moved across the call: 0 when the called function
 * removed its argument as the Windows calling convention requires, -4 when it
 * left it behind. Written in assembly so the compiler cannot tidy the stack
 * around the call and hide a mismatch. Returns EAX of the call. */
typedef void (*AnyFunction)(void);
unsigned int callWithOneArgument(AnyFunction fn, unsigned int argument, int *stackChange);
__asm__(
    ".text\n"
    ".globl _callWithOneArgument\n"
    "_callWithOneArgument:\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    movl 12(%esp), %ecx\n"   /* fn */
    "    movl 16(%esp), %edx\n"   /* argument */
    "    movl 20(%esp), %ebx\n"   /* stackChange */
    "    movl %esp, %esi\n"       /* ESP before the argument is pushed */
    "    pushl %edx\n"
    "    call *%ecx\n"
    "    movl %esp, %ecx\n"
    "    subl %esi, %ecx\n"
    "    movl %ecx, (%ebx)\n"
    "    movl %esi, %esp\n"       /* put the stack right whatever the callee did */
    "    popl %esi\n"
    "    popl %ebx\n"
    "    ret\n");

/* Known-good and known-bad callees: they prove that the stack check above
 * can tell the two conventions apart before it is trusted on the library. */
static unsigned short __stdcall calleePopsArgument(unsigned short value) { return value; }
static unsigned short __cdecl callerPopsArgument(unsigned short value) { return value; }

typedef struct {
    int passed;
    int failed;
} Tally;

static void check(Tally *tally, int ok, const char *what)
{
    printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    if (ok)
        tally->passed++;
    else
        tally->failed++;
}

static void checkStackProbe(Tally *tally)
{
    int change = 99;
    callWithOneArgument((AnyFunction)calleePopsArgument, 7, &change);
    check(tally, change == 0, "stack probe sees a callee that removes its argument as balanced");
    change = 99;
    callWithOneArgument((AnyFunction)callerPopsArgument, 7, &change);
    check(tally, change == -4, "stack probe sees a callee that leaves its argument as unbalanced");
}

static void checkExportsByName(Tally *tally, HMODULE library)
{
    static const char *const exported[] = {"Test", "Out", "Inp"};
    static const char *const decorated[] = {"_Test@4", "Test@4", "_Out@8", "Out@8", "_Inp@4", "Inp@4"};
    char what[96];
    for (size_t i = 0; i < sizeof exported / sizeof exported[0]; i++) {
        FARPROC byName = GetProcAddress(library, exported[i]);
        FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(i + 1));
        snprintf(what, sizeof what, "%s is exported by name", exported[i]);
        check(tally, byName != NULL, what);
        snprintf(what, sizeof what, "%s has ordinal %u", exported[i], (unsigned)(i + 1));
        check(tally, byName != NULL && byOrdinal == byName, what);
    }
    for (size_t i = 0; i < sizeof decorated / sizeof decorated[0]; i++) {
        snprintf(what, sizeof what, "no decorated export %s", decorated[i]);
        check(tally, GetProcAddress(library, decorated[i]) == NULL, what);
    }
}

static void checkTest(Tally *tally, HMODULE library)
{
    static const struct {
        unsigned int argument;
        unsigned short expected;
    } cases[] = {
        {0, 1},
        {65535, 0},     /* wraps */
        {41, 42},
        {0x7FFF, 0x8000},
        {0xABCD0029, 42}, /* only the low half of the slot is the value */
    };
    AnyFunction test = (AnyFunction)GetProcAddress(library, "Test");
    char what[96];
    if (test == NULL) {
        check(tally, 0, "Test can be called");
        return;
    }
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        int change = 99;
        /* All of EAX: a caller may read the result as a 32-bit int. */
        unsigned int result = callWithOneArgument(test, cases[i].argument, &change);
        snprintf(what, sizeof what, "Test(0x%X) gives %u in all of EAX (got %u)", cases[i].argument,
                 cases[i].expected, result);
        check(tally, result == cases[i].expected, what);
        snprintf(what, sizeof what, "stack balanced after Test(0x%X) (ESP moved %d)",
                 cases[i].argument, change);
        check(tally, change == 0, what);
    }
}

int main(void)
{
    Tally tally = {0, 0};
    checkStackProbe(&tally);

    HMODULE library = LoadLibraryA("portlink.dll");
    check(&tally, library != NULL, "LoadLibraryA(\"portlink.dll\") succeeds (entry routine accepts attach)");
    if (library != NULL) {
        checkExportsByName(&tally, library);
        checkTest(&tally, library);
        check(&tally, FreeLibrary(library) != 0, "FreeLibrary succeeds (entry routine accepts detach)");
    }
    fflush(stdout);
    return tally.failed;
}
