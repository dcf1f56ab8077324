/*
 * Writes a configuration into a temporary folder, runs nginx on it and waits until its port
 * listens. Configure runs while the members are being initialised, so m_options, m_folder and
 * m_port must be declared before m_process. Relative paths such as www and access.log resolve
 * against the folder passed by -p, where Publish writes and AccessLog reads.
 */
#include "support/nginx.h"

#include <unistd.h>

#include <sstream>

namespace wirehub::test {

Nginx::Nginx(NginxOptions options) : m_options(std::move(options)), m_process(Configure(), {.server = true}) {
    m_process.WaitUntilListening(m_port);
}

std::vector<std::string> Nginx::Configure() const {
    std::filesystem::create_directory(m_folder / "www");
    std::ostringstream text;
    // As root, nginx would give its folders to "nobody", who does not exist in a test's user namespace.
    if (::geteuid() == 0)
        text << "user root;\n";
    // One process in the foreground means that the child started here is the server itself, so its
    // end is the server's end.
    text << R"(daemon off; master_process off; pid nginx.pid; error_log stderr;
events { worker_connections 4096; }
http {
    client_body_temp_path temp; proxy_temp_path temp; fastcgi_temp_path temp; uwsgi_temp_path temp; scgi_temp_path temp;
    log_format brief '$connection $request $status $ssl_session_reused';
    access_log access.log brief;
    client_max_body_size 0;
    server {
        root www;
        dav_methods PUT DELETE;
        listen 127.0.0.1:)"
         << m_port << (m_options.tls ? " ssl" : "") << (m_options.http2 ? " http2" : "") << ";\n";
    if (m_options.tls) {
        text << "ssl_protocols TLSv1.2 TLSv1.3; ssl_certificate " << m_options.tls->chain << "; ssl_certificate_key "
             << m_options.tls->key << ";\n";
    }
    text << m_options.directives << "\n}\n}\n";
    return {"nginx", "-e", "stderr", "-p", m_folder.Path(), "-c", m_folder.Write("nginx.conf", text.str())};
}

std::filesystem::path Nginx::Publish(const std::string& name, std::string_view content) const {
    return m_folder.Write("www/" + name, content);
}

bool Nginx::WaitForRequest(std::string_view line) const {
    // This compares the end of the whole log, so the text needs its final newline, and a later
    // request hides an earlier one.
    return m_process.WaitWhileRunning([&] { return AccessLog().ends_with(line); });
}

std::string Nginx::Url(std::string_view target) const {
    return (m_options.tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_port) + std::string(target);
}

}  // namespace wirehub::test
