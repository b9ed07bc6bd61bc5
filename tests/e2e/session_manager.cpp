// A small X session manager (XSMP, over ICE) for the end-to-end tests: it ends a desktop
// session the way a desktop's logout does, so that a program sees exactly what it sees then.
//
// It prints "SESSION_MANAGER=<address>" once it listens; a program started with that
// variable registers with it ("registered" is printed). On a line "end" on its standard
// input it asks every registered program to save itself for a shutdown (SaveYourself:
// both kinds of save, shutdown, no interaction), and tells each one to die as soon as it has
// answered ("saved", then "die sent"). A connection that closes prints "closed". It ends at
// the end of its standard input.

#include <X11/ICE/ICEconn.h>
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Changed only by WatchConnection; main polls the descriptors of these connections.
std::vector<IceConn> connections;
// Filled as clients register. EndSession speaks to these alone, so a connection that has not
// registered is not asked to save.
std::vector<SmsConn> clients;

void Report(const char *what)
{
    std::printf("%s\n", what);
    // Output to a pipe is buffered in blocks; without the flush a waiting test would not see the
    // line in time.
    std::fflush(stdout);
}

Bool AcceptAnyHost(char *)
{
    return True;
}

void WatchConnection(IceConn connection, IcePointer, Bool opening, IcePointer *)
{
    if (opening) {
        connections.push_back(connection);
    } else {
        connections.erase(std::remove(connections.begin(), connections.end(), connection),
                          connections.end());
    }
}

// The previous id a client may bring is ignored and a new one is made. SmsGenerateClientID
// allocates it, so it is freed here once the reply has been sent.
Status RegisterClient(SmsConn client, SmPointer, char *)
{
    char *id = SmsGenerateClientID(client);
    const Status status = SmsRegisterClientReply(client, id);
    std::free(id);
    clients.push_back(client);
    Report("registered");
    return status;
}

// Nothing to do here: EndSession asks for a save without interaction.
void InteractRequest(SmsConn, SmPointer, int) {}
void InteractDone(SmsConn, SmPointer, Bool) {}
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
// The second phase is granted at once, without waiting for the other clients to finish their
// first.
void SaveYourselfPhase2Request(SmsConn client, SmPointer)
{
    SmsSaveYourselfPhase2(client);
}

// The success flag is not looked at: a client that could not save is told to die as well, and
// without waiting for the others.
void SaveYourselfDone(SmsConn client, SmPointer, Bool)
{
    Report("saved");
    SmsDie(client);
    Report("die sent");
}

void CloseConnection(SmsConn client, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    // The ICE connection has to be fetched before SmsCleanUp frees the client. With the shutdown
    // negotiation off, IceCloseConnection closes without first asking the other side.
    IceConn connection = SmsGetIceConnection(client);
    SmsCleanUp(client);
    IceSetShutdownNegotiation(connection, False);
    IceCloseConnection(connection);
    Report("closed");
}

// The array and the properties in it belong to the callback, so both are freed. Nothing is kept,
// which is why GetProperties answers with none.
void SetProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i) {
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void DeleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}

void GetProperties(SmsConn client, SmPointer)
{
    SmsReturnProperties(client, 0, nullptr);
}

// The mask tells libSM which callbacks are filled in, so a callback added here needs its bit below
// too. Returning 1 accepts the client.
Status NewClient(SmsConn, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    *mask = 0;
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

// Returns without waiting; the answers reach SaveYourselfDone through the loop in main.
void EndSession()
{
    for (SmsConn client : clients) {
        SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleNone, False);
    }
}

void AcceptConnection(IceListenObj listener)
{
    IceAcceptStatus accepted;
    IceConn connection = IceAcceptConnection(listener, &accepted);
    if (!connection) {
        return;
    }
    // The handshake takes several messages, and this loop blocks until the connection is no longer
    // pending. Other clients are not served meanwhile.
    while (IceConnectionStatus(connection) == IceConnectPending) {
        if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError) {
            IceCloseConnection(connection);
            return;
        }
    }
}

} // namespace

int main()
{
    char error[256] = {};
    if (!SmsInitialize("Varnatel tests", "1.0", NewClient, nullptr, AcceptAnyHost, sizeof error,
                       error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    // Set before anything is accepted, since this callback is the only way a connection gets into
    // the list that main polls.
    IceAddConnectionWatch(WatchConnection, nullptr);
    int listenerCount = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&listenerCount, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    // Only the local socket: nothing of the test is reachable from the network.
    std::vector<IceListenObj> local;
    for (int i = 0; i < listenerCount; ++i) {
        IceSetHostBasedAuthProc(listeners[i], AcceptAnyHost);
        char *address = IceGetListenConnectionString(listeners[i]);
        if (std::strncmp(address, "local/", 6) == 0) {
            local.push_back(listeners[i]);
        }
        std::free(address);
    }
    if (local.empty()) {
        std::fprintf(stderr, "no local ICE socket\n");
        return 1;
    }
    char *address = IceComposeNetworkIdList(int(local.size()), local.data());
    std::printf("SESSION_MANAGER=%s\n", address);
    std::fflush(stdout);
    std::free(address);

    std::string input;
    for (;;) {
        // The order fixes the indexes used below: standard input is 0, then the listeners, then
        // the connections. With one listener and two connections these are 1, and 2 and 3.
        std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}};
        for (IceListenObj listener : local) {
            watched.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        }
        // A copy, because callbacks change the list while events are handled and the indexes must
        // keep matching watched.
        const std::vector<IceConn> open = connections;
        for (IceConn connection : open) {
            watched.push_back({IceConnectionNumber(connection), POLLIN, 0});
        }
        if (poll(watched.data(), watched.size(), -1) < 0) {
            continue;
        }
        // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read
        // then returns 0 and ends the program.
        if (watched[0].revents) {
            char buffer[256];
            const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) {
                return 0;
            }
            input.append(buffer, std::size_t(count));
            // Input may arrive in pieces: "end\nen" ends the session once and keeps "en" for the
            // next read.
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                if (input.compare(0, end, "end") == 0) {
                    EndSession();
                }
                input.erase(0, end + 1);
            }
        }
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (watched[1 + i].revents) {
                AcceptConnection(local[i]);
            }
        }
        // A connection of the copy may have been closed since, and its pointer must then not be
        // used; hence the search in the current list. When CloseConnection ran during
        // IceProcessMessages the result is not an IO error, so "closed" is not printed twice.
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (watched[1 + local.size() + i].revents &&
                std::find(connections.begin(), connections.end(), open[i]) != connections.end() &&
                IceProcessMessages(open[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(open[i], False);
                IceCloseConnection(open[i]);
                Report("closed");
            }
        }
    }
}
