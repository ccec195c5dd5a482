#include "plugins/common/stream/tls_session.h"

#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "plugins/common/stream/stream_codes.h"

namespace {

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_MANUAL_CRED_VALIDATION;
// Received at a time during the handshake and for records (a record is at most 16 KiB and
// its overhead).
constexpr int kReceiveBytes = 17 * 1024;
// What a handshake may hold back before it must have finished.
constexpr size_t kMaxHandshakeBytes = 256 * 1024;

DWORD Remaining(DWORD deadline) {
    LONG left = LONG(deadline - GetTickCount());
    return left > 0 ? DWORD(left) : 0;
}

// Sends what a handshake call produced and frees it.
bool SendToken(RawChannel& channel, SecBuffer& token) {
    bool sent = true;
    if (token.pvBuffer && token.cbBuffer > 0)
        sent = channel.SendRaw(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
    if (token.pvBuffer) FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
    token.cbBuffer = 0;
    return sent;
}

int ReceiveFailure(int got) {
    if (got == -2) return -2;
    return got == -3 ? kFailTimedOut : kFailTls;
}

std::wstring Widened(const std::string& text) {
    std::wstring wide;
    for (unsigned char c : text) wide.push_back(wchar_t(c));
    return wide;
}

// The chain engine's verdict on the server's chain, as a StartFailure (0: trusted).
int ChainVerdict(PCCERT_CHAIN_CONTEXT chain, const std::string& host) {
    // The chain's own status first: under wine the SSL policy passes a chain whose issuer
    // is unknown, while the chain says CERT_TRUST_IS_PARTIAL_CHAIN.
    DWORD trust = chain->TrustStatus.dwErrorStatus;
    if (trust & ~DWORD(CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED))
        return kFailCertificateNotTrusted;
    if (trust) return kFailCertificateExpired;

    std::wstring name = Widened(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = &name[0];
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        return kFailCertificateNotTrusted;
    switch (status.dwError) {
    case 0: return 0;
    case DWORD(CERT_E_CN_NO_MATCH): return kFailCertificateWrongName;
    case DWORD(CERT_E_EXPIRED): return kFailCertificateExpired;
    default: return kFailCertificateNotTrusted;
    }
}

} // namespace

TlsSession::~TlsSession() {
    if (haveContext_) DeleteSecurityContext(&context_);
    if (haveCredentials_) FreeCredentialsHandle(&credentials_);
}

int TlsSession::Handshake(RawChannel& channel, const std::string& host, DWORD deadline) {
    // Checked by CheckCertificate(), with the chain engine, whatever Schannel would say.
    SCHANNEL_CRED wanted = {};
    wanted.dwVersion = SCHANNEL_CRED_VERSION;
    wanted.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    if (AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr, &wanted,
                                  nullptr, nullptr, &credentials_, &expiry) != SEC_E_OK)
        return kFailTls;
    haveCredentials_ = true;
    std::string target = host; // the server's name, sent in the hello
    std::string received;
    bool first = true;
    for (;;) {
        SecBuffer in[2] = {};
        in[0].BufferType = SECBUFFER_TOKEN;
        in[0].pvBuffer = received.empty() ? nullptr : &received[0];
        in[0].cbBuffer = ULONG(received.size());
        in[1].BufferType = SECBUFFER_EMPTY;
        SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
        SecBuffer out[1] = {};
        out[0].BufferType = SECBUFFER_TOKEN;
        SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
        ULONG attributes = 0;
        SECURITY_STATUS status = InitializeSecurityContextA(
            &credentials_, first ? nullptr : &context_, &target[0], kContextFlags, 0, 0, first ? nullptr : &inDesc, 0,
            first ? &context_ : nullptr, &outDesc, &attributes, &expiry);
        if (first && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) haveContext_ = true;
        first = false;
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            if (out[0].pvBuffer) FreeContextBuffer(out[0].pvBuffer);
        } else if (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK) {
            if (!SendToken(channel, out[0])) return kFailConnectionLost;
            if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0 && in[1].cbBuffer <= received.size())
                received.erase(0, received.size() - in[1].cbBuffer);
            else
                received.clear();
            if (status == SEC_E_OK) break;
            if (!received.empty()) continue;
        } else {
            // An alert for the server, if the platform made one; the start fails either way.
            SendToken(channel, out[0]);
            return kFailTls;
        }
        if (received.size() > kMaxHandshakeBytes) return kFailTls;
        char buffer[kReceiveBytes];
        int got = channel.ReceiveRaw(buffer, sizeof buffer, Remaining(deadline));
        if (got <= 0) return ReceiveFailure(got);
        received.append(buffer, size_t(got));
    }
    sealed_ = received; // records that came with the end of the handshake
    if (QueryContextAttributesA(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK) return kFailTls;
    return CheckCertificate(host);
}

int TlsSession::CheckCertificate(const std::string& host) {
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesA(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK || !certificate)
        return kFailCertificateNotTrusted;
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA parameters = {};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    int verdict = kFailCertificateNotTrusted;
    // The certificates the server sent beside its own are in the context's store.
    if (CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &parameters, 0, nullptr,
                                &chain) && chain) {
        verdict = ChainVerdict(chain, host);
        CertFreeCertificateChain(chain);
    }
    CertFreeCertificateContext(certificate);
    return verdict;
}

bool TlsSession::Send(RawChannel& channel, const std::string& data) {
    if (sizes_.cbMaximumMessage == 0) return false;
    for (size_t at = 0; at < data.size();) {
        size_t piece = data.size() - at < sizes_.cbMaximumMessage ? data.size() - at : sizes_.cbMaximumMessage;
        std::vector<char> record(sizes_.cbHeader + piece + sizes_.cbTrailer);
        std::memcpy(record.data() + sizes_.cbHeader, data.data() + at, piece);
        SecBuffer buffers[4] = {};
        buffers[0] = {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()};
        buffers[1] = {ULONG(piece), SECBUFFER_DATA, record.data() + sizes_.cbHeader};
        buffers[2] = {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + piece};
        buffers[3].BufferType = SECBUFFER_EMPTY;
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        if (EncryptMessage(&context_, 0, &desc, 0) != SEC_E_OK) return false;
        size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
        if (!channel.SendRaw(record.data(), total)) return false;
        at += piece;
    }
    return true;
}

int TlsSession::OpenRecord() {
    SecBuffer buffers[4] = {};
    buffers[0] = {ULONG(sealed_.size()), SECBUFFER_DATA, &sealed_[0]};
    for (int i = 1; i < 4; ++i) buffers[i].BufferType = SECBUFFER_EMPTY;
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = DecryptMessage(&context_, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return 0;
    if (status == SEC_I_CONTEXT_EXPIRED) return -1;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) return -4;
    std::string extra;
    for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer)
            plain_.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.pvBuffer)
            extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
    }
    sealed_ = extra;
    // A renegotiation (or a TLS 1.3 message after the handshake) asks for handshake rounds
    // a stream never needs: taken as the end of what it can read.
    return status == SEC_E_OK ? 1 : -4;
}

int TlsSession::Receive(RawChannel& channel, uint8_t* out, int size, DWORD timeoutMs) {
    for (;;) {
        // Every whole record that has arrived is opened before any is handed over, so that a
        // read takes what came, as a plain receive does, not one small record at a time.
        while (!ended_ && !sealed_.empty() && plain_.size() - plainRead_ < size_t(size)) {
            int opened = OpenRecord();
            if (opened == 0) break;
            if (opened == -1) ended_ = true;
            if (opened < -1) {
                if (plainRead_ < plain_.size()) break; // what opened first is handed over first
                return -4;
            }
        }
        if (plainRead_ < plain_.size()) {
            size_t take = plain_.size() - plainRead_;
            if (take > size_t(size)) take = size_t(size);
            std::memcpy(out, plain_.data() + plainRead_, take);
            plainRead_ += take;
            if (plainRead_ == plain_.size()) plain_.clear(), plainRead_ = 0;
            return int(take);
        }
        if (ended_) return 0;
        char buffer[kReceiveBytes];
        int got = channel.ReceiveRaw(buffer, sizeof buffer, timeoutMs);
        if (got <= 0) return got;
        sealed_.append(buffer, size_t(got));
    }
}
