/* A stand-in for gnuplot.exe in the Wine tests, where no gnuplot is
 * installed: reads the plot script on standard input, checks that it draws
 * on standard output ("set output" with no name) from data it holds inline
 * (a block ended by EOD with a row in it) and plots it, and writes a small
 * SVG to standard output. Exits 1 when any of these is missing, so a script
 * that named a file to gnuplot fails the test. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    static char script[1 << 22];
    size_t got = fread(script, 1, sizeof script - 1, stdin);
    const char* block;
    script[got] = '\0';
    if (strstr(script, "\nset output\n") == NULL) return 1;
    block = strstr(script, " << EOD\n");
    if (block == NULL) return 1;
    block += strlen(" << EOD\n");
    if (strncmp(block, "EOD\n", 4) == 0 || strstr(block, "\nEOD\n") == NULL) return 1;
    if (strstr(script, "\nplot ") == NULL) return 1;
    _setmode(_fileno(stdout), _O_BINARY);
    fputs("<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}
