#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/store/content_digest.h"
#include "core/store/host_list.h"
#include "core/store/session_settings.h"

namespace korvan {

// What applying a document did.
struct DocumentApplied {
    // The text was a whole document of ours: its settings and rows were
    // applied. Otherwise nothing was.
    bool documentRead = false;
    int firstRow = 0;  // index of the first appended row
    int rowsAppended = 0;
    // Rows an older version changed since they took their account's
    // credentials: they keep their own values and no longer reference it.
    std::vector<DetachedRows> detached;
};

// The document inside Remote.db (under its cipher or in a sealed envelope):
// an XML root "主机参数" whose children are the settings (storedFields(),
// "Count" among them), then four elements per stored host numbered from 1
// (server_txtN, IPN, usernameN, passwordN, and groupN only when the host has
// a group), then the optional settings, each only when set. Names and texts
// are GBK. Writing it and reading it back are both here, so that the two
// cannot drift apart.
class RemoteDbDocument {
public:
    // The root element's name, GBK. Readers of the file recognise it by this
    // name, so it never changes.
    static const std::string& rootElement();

    // Whether a save keeps this host: not with an empty address or a user
    // name of one blank. An address of blanks alone (space, TAB, CR, LF) is
    // empty: the file drops the blanks at the ends of a text, so it would
    // read back empty and be left out by the save after.
    static bool keepsHost(const HostEntry& host);

    // The document text of these settings and hosts, whole; "Count" is the
    // row count (settings.hostCount is not read).
    static std::string text(const SessionSettings& settings, const HostList& hosts);

    // Overrides the settings the text holds and appends one row per stored
    // host, in number order; nothing at all unless the text is a whole
    // document of ours. A number without an address element adds no row,
    // and a missing element of a host takes the host before's (not its
    // group). A document in another order than text() writes is read too.
    static DocumentApplied apply(std::string_view text, SessionSettings& settings, HostList& hosts);

    // What identifies the hosts and settings text() would give, without
    // making (or holding) the document: equal digests, equal documents,
    // short of a chance meeting. Reads every stored text once.
    static ContentDigest contentDigest(const SessionSettings& settings, const HostList& hosts);

    // About how long the document of these hosts is, as room to reserve.
    static std::size_t sizeGuess(const HostList& hosts);

    // Takes the checked pieces of a document being written.
    class PieceSink {
    public:
        virtual void put(std::string_view piece) = 0;
        // Whether the last piece did not fit: the writing stops there.
        virtual bool full() const = 0;

    protected:
        ~PieceSink() = default;
    };

    // Writes the document of these settings and hosts to `out`, with
    // settings.hostCount as "Count", in pieces of whole children, and reads
    // each piece back before it is handed on: its children must read back
    // as the ones just written, every element in its place with its text,
    // less the blanks at the ends that the format never keeps. A zero byte
    // is refused too: the cipher text would end there for the reader. On a
    // fault the pieces before it have been handed on, and Format tells the
    // caller to drop them. When `out` is full the writing ends there, with
    // TooLarge (its message names `mostBytes`). The document is never held
    // whole.
    static Result<void> writeChecked(const SessionSettings& settings, const HostList& hosts,
                                     PieceSink& out, long long mostBytes);

    // Reads a document that comes in pieces, cut anywhere: the settings and
    // the hosts become rows as they come, so that the text is never held
    // whole. A document that is not in the order text() writes is given
    // up on (inOrder() false): read it again whole with apply().
    class PieceReader {
    public:
        PieceReader();
        ~PieceReader();
        PieceReader(const PieceReader&) = delete;
        PieceReader& operator=(const PieceReader&) = delete;

        // About how long the document is, before the first piece: room for
        // its rows. A hint, never a promise.
        void expectSize(std::size_t documentBytes);
        void feed(std::string_view piece);
        // After the last piece.
        void end();
        bool inOrder() const;
        // Once ended and in order: applies what was read, as apply() does.
        DocumentApplied apply(SessionSettings& settings, HostList& hosts);

    private:
        class State;
        std::unique_ptr<State> state;
    };
};

}  // namespace korvan
