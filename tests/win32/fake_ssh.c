/* A stand-in for ssh.exe in the Wine tests: writes the arguments it was
 * given to the file FAKE_SSH_ARGS names (one a line, UTF-8), checks that the
 * far side's command is "indexcon-card --stdio", and runs the command line
 * FAKE_SSH_SERVER gives (the Windows card server) on its own standard
 * streams, ignoring the host. Exits with the server's status, 255 when the
 * command is not the card server's. With FAKE_SSH_FAIL set it says that on
 * its standard error instead, as ssh says why it cannot log in, and exits
 * 255. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    wchar_t path[1024], server[4096];
    char failure[1024];
    FILE* log;
    int i;
    STARTUPINFOW startup;
    PROCESS_INFORMATION started;
    DWORD status = 255;
    if (GetEnvironmentVariableW(L"FAKE_SSH_ARGS", path, 1024) > 0 && (log = _wfopen(path, L"wb")) != NULL) {
        for (i = 1; i < argc; ++i) {
            char utf8[4096];
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8, sizeof utf8, NULL, NULL);
            fprintf(log, "%s\n", utf8);
        }
        fclose(log);
    }
    if (GetEnvironmentVariableA("FAKE_SSH_FAIL", failure, sizeof failure) > 0) {
        fprintf(stderr, "%s\r\n", failure);
        return 255;
    }
    if (argc < 3 || wcscmp(argv[argc - 2], L"indexcon-card") != 0 || wcscmp(argv[argc - 1], L"--stdio") != 0) {
        return 255;
    }
    if (GetEnvironmentVariableW(L"FAKE_SSH_SERVER", server, 4096) == 0) return 255;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessW(NULL, server, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &started)) return 255;
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &status);
    return (int)status;
}
