/* A stand-in for gnuplot.exe in the Wine tests, where no gnuplot is
 * installed: reads the plot script on standard input, checks that the data
 * file its plot command names holds data, and writes a small SVG to the file
 * its "set output" names. Exits 1 when either is missing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The single-quoted gnuplot string after `key` in `script`, '' read as '. */
static int quoted_after(const char* script, const char* key, char* out, size_t size) {
    const char* at = strstr(script, key);
    size_t n = 0;
    if (at == NULL) return 0;
    for (at += strlen(key); *at != '\0' && n + 1 < size; ++at) {
        if (*at == '\'') {
            if (at[1] != '\'') break;
            ++at;
        }
        out[n++] = *at;
    }
    out[n] = '\0';
    return n > 0;
}

int main(void) {
    static char script[1 << 20];
    char output[1024], data[1024];
    size_t got = fread(script, 1, sizeof script - 1, stdin);
    FILE* file;
    script[got] = '\0';
    if (!quoted_after(script, "set output '", output, sizeof output) ||
        !quoted_after(script, "plot '", data, sizeof data)) {
        return 1;
    }
    file = fopen(data, "rb");
    if (file == NULL || fgetc(file) == EOF) return 1;
    fclose(file);
    file = fopen(output, "wb");
    if (file == NULL) return 1;
    fputs("<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", file);
    return fclose(file) == 0 ? 0 : 1;
}
