/*
 * Translates error codes from libcurl and the system into a cause, a French message and a
 * technical detail. transferFailure starts from the client's code and turns to the connection's
 * errno or the HTTP status where that code alone is too broad; diskFailure works from an errno
 * alone. Both keep no state, and unlisted codes fall to a general message, so a result always
 * comes back.
 */
#include "download_failure.h"

#include <cerrno>

#include <curl/curl.h>

#include "file_io.h"

namespace quorvane::storage {

// The switch has no default, so a compiler can warn when a new cause is left out. The last return
// covers a value outside the enumerators.
const char* causeName(FailureCause cause) {
    switch (cause) {
        case FailureCause::Offline:
            return "offline";
        case FailureCause::Refused:
            return "refused";
        case FailureCause::TimedOut:
            return "timeout";
        case FailureCause::Certificate:
            return "certificate";
        case FailureCause::HttpStatus:
            return "http";
        case FailureCause::Stalled:
            return "stalled";
        case FailureCause::Interrupted:
            return "interrupted";
        case FailureCause::Disk:
            return "disk";
        case FailureCause::TooLarge:
            return "size";
        case FailureCause::WrongDigest:
            return "digest";
        case FailureCause::Other:
            return "other";
    }
    return "other";
}

namespace {

// The precise statuses are tested before the general range: 404 gets its own ending, 503 falls to
// the server error, and 418 keeps only the number.
std::string statusMessage(long status) {
    std::string message = "le serveur a répondu HTTP " + std::to_string(status);
    if (status == 404 || status == 410) return message + " : fichier introuvable";
    if (status == 401 || status == 403) return message + " : accès refusé";
    if (status == 429) return message + " : trop de demandes, réessayez plus tard";
    if (status >= 500) return message + " : erreur du serveur";
    return message;
}

// Splits one libcurl code by the errno behind it, so that a machine without a network is not
// reported as a server's refusal. An unknown errno, 0, takes the default: still Refused, but with
// a vaguer message.
AttemptFailure connectFailure(const TransferFacts& facts) {
    switch (facts.systemError) {
        case ECONNREFUSED:
            return {FailureCause::Refused, "connexion refusée par le serveur", facts.clientText};
        case ENETUNREACH:
        case ENETDOWN:
        case EHOSTUNREACH:
            return {FailureCause::Offline, "pas de connexion à Internet : réseau inaccessible", facts.clientText};
        case ETIMEDOUT:
            return {FailureCause::TimedOut, "délai dépassé : le serveur ne répond pas", facts.clientText};
        default:
            return {FailureCause::Refused, "connexion au serveur impossible", facts.clientText};
    }
}

}  // namespace

AttemptFailure transferFailure(const TransferFacts& facts) {
    // Every branch carries the client's own text along, even where several codes share one
    // message.
    const std::string& detail = facts.clientText;
    switch (facts.clientCode) {
        // A name that does not resolve is taken as a missing connection, so a wrong host name is
        // also reported as Offline.
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {FailureCause::Offline, "pas de connexion à Internet : nom du serveur introuvable", detail};
        case CURLE_COULDNT_CONNECT:
            return connectFailure(facts);
        case CURLE_OPERATION_TIMEDOUT:
            // A server that answered and then went quiet stalled; one that never answered timed out.
            if (facts.httpStatus > 0) {
                return {FailureCause::Stalled, "transfert bloqué : le serveur n’envoie plus rien", detail};
            }
            return {FailureCause::TimedOut, "délai dépassé : le serveur ne répond pas", detail};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return {FailureCause::Certificate, "certificat du serveur refusé", detail};
        // libcurl gives this code only when told to treat statuses of 400 and above as failures;
        // the status itself then chooses the message.
        case CURLE_HTTP_RETURNED_ERROR:
            return {FailureCause::HttpStatus, statusMessage(facts.httpStatus), detail};
        // These codes all mean that the exchange broke off, at whichever layer it was noticed, so
        // they share one cause.
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {FailureCause::Interrupted, "connexion interrompue pendant le transfert", detail};
        // A redirect to a protocol that the transfer does not allow ends in the first code, an
        // endless chain in the second; one message covers both.
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_TOO_MANY_REDIRECTS:
            return {FailureCause::Other, "redirection refusée vers une adresse non sûre ou sans fin", detail};
        default:
            return {FailureCause::Other, "échec du téléchargement", detail};
    }
}

// The cause is Disk in every case; only the message varies. An exhausted quota is told as a full
// disk, since both leave no room to write.
AttemptFailure diskFailure(int errorNumber) {
    const std::string detail = systemErrorText(errorNumber);
    switch (errorNumber) {
        case ENOSPC:
        case EDQUOT:
            return {FailureCause::Disk, "disque plein", detail};
        case EACCES:
        case EPERM:
        case EROFS:
            return {FailureCause::Disk, "écriture interdite dans le dossier MNIST", detail};
        default:
            return {FailureCause::Disk, "écriture sur le disque impossible", detail};
    }
}

}  // namespace quorvane::storage
