/*
 * Runs browser mode: serve_http() makes the token, binds, writes the address to out_fd and serves
 * until a signal arrives. A request passes refuse_strangers() before any route sees it. /invoke
 * runs a command and blocks until its answer comes, /events streams what the hub queues, /drop and
 * /emit put messages into that hub, and the last route serves the page's files. The handlers share
 * one Context by reference, so it must outlive the server.
 */
#include "bridge/http_server.h"

#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/asset_scope.h"
#include "app/dispatcher.h"
#include "app/job_registry.h"
#include "app/page_messages.h"
#include "app/request_envelope.h"
#include "assets/page_files.h"
#include "base/descriptor_io.h"
#include "base/worker_pool.h"
#include "bridge/bounded_server.h"
#include "bridge/event_hub.h"
#include "bridge/http_access.h"
#include "bridge/request_lane.h"
#include "platform/platform.h"

namespace klarvo {
namespace {

constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
// How soon the stream of a page that went away (a reload, a closed tab) is closed. Until then the
// page still counts among those an event or a drop was delivered to.
constexpr auto kGoneCheckEvery = std::chrono::milliseconds(250);

// port and token are set before serving starts and only read afterwards, so they need no lock.
// dispatcher is built from hub and workers and therefore stands last: members are destroyed in
// reverse order, so it goes before them.
struct Context {
  int port = 0;
  std::string token;
  EventHub hub;
  WorkerPool workers;
  std::unique_ptr<Dispatcher> dispatcher;
};

void answer_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(dump_json(body), "application/json");
}

bool is_page_file_request(const httplib::Request& req) {
  return req.method == "GET" && find_page_file(req.path) != nullptr;
}

// The Host check applies to every request, the token check to all but GETs of known page files.
// Unhandled lets the library go on to the routes; Handled ends the request with the 403.
httplib::Server::HandlerResponse refuse_strangers(const Context& context, const httplib::Request& req,
                                                  httplib::Response& res) {
  // The credentials are only views, so these strings must stay named locals until the check is
  // done.
  const std::string query_token = req.get_param_value("token");
  const std::string header_token = req.get_header_value("X-Klarvo-Token");
  const RequestCredentials credentials{.query_token = query_token, .header_token = header_token};
  if (host_allowed(req.get_header_value("Host"), context.port) &&
      (is_page_file_request(req) || token_allowed(credentials, context.token))) {
    return httplib::Server::HandlerResponse::Unhandled;
  }
  res.status = 403;
  res.set_content("forbidden\n", "text/plain");
  return httplib::Server::HandlerResponse::Handled;
}

// The page learns the system from the document, since browser mode has no shell to ask.
std::string index_with_platform(std::string_view html) {
  const std::string meta = std::string("\n    <meta name=\"klarvo-platform\" content=\"") + platform_name() + "\" />";
  std::string out(html);
  const std::size_t head = out.find("<head>");
  // The 6 is the length of "<head>": found at 30, the tag goes in at 36. Without a head it goes at
  // the very start.
  out.insert(head == std::string::npos ? 0 : head + 6, meta);
  return out;
}

void serve_page_file(const httplib::Request& req, httplib::Response& res) {
  const PageFile* file = find_page_file(req.path);
  if (file == nullptr) {
    res.status = 404;
    return;
  }
  res.set_header("Content-Security-Policy", std::string(kPageContentSecurityPolicy));
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  if (file->path == "/index.html") {
    res.set_header("Cache-Control", "no-store");
    res.set_content(index_with_platform(file->bytes), std::string(content_type_for(file->path)));
    return;
  }
  res.set_content(std::string(file->bytes), std::string(content_type_for(file->path)));
}

// Runs one command and holds the calling request thread until it is answered. A body that is not
// JSON becomes a rejection message, which the route still sends with status 200; an empty or blank
// body counts as null.
json invoke(const Context& context, const std::string& name, const std::string& body) {
  const bool blank = body.find_first_not_of(" \t\r\n") == std::string::npos;
  Result<JsonInput> parsed = parse_json_input(blank ? "null" : body);
  if (!parsed) return answer_message(Answer::reject("request is not JSON: " + parsed.error()));

  // The callback shares ownership of the promise, so the promise lasts as long as either side
  // needs it. It must be fulfilled once only: a second set_value would throw.
  auto answered = std::make_shared<std::promise<json>>();
  std::future<json> answer = answered->get_future();
  run_request(*context.dispatcher, {std::nullopt, name, JsonView(parsed.value())},
              [answered](const json& message) { answered->set_value(message); });
  return answer.get();
}

void stream_events(Context& context, httplib::Response& res) {
  // Registered before anything is sent, so messages delivered meanwhile queue up and follow the
  // opening comment. Both callbacks below hold the pointer, which keeps the stream alive while the
  // response needs it.
  auto stream = context.hub.open();
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [&context, stream, first = true, quiet = std::chrono::milliseconds(0)](std::size_t,
                                                                            httplib::DataSink& sink) mutable {
        // A first comment lets the browser see the stream open before any event.
        std::optional<std::string> text = first ? std::optional<std::string>(": open\n\n")
                                                : context.hub.next(*stream, kGoneCheckEvery);
        first = false;
        // The hub has shut down: done() ends the chunked answer properly, where returning false
        // would break it off.
        if (!text) {
          sink.done();
          return true;
        }
        if (text->empty()) {
          if (answering_client_has_gone()) return false;
          // Each empty wait adds 250 ms. After 59 of them quiet is 14750 ms and nothing is
          // written; the 60th reaches 15000 ms and falls through to the keep-alive.
          quiet += kGoneCheckEvery;
          if (quiet < kKeepAliveEvery) return true;  // asked again at once, to wait on
          *text = ": keep-alive\n\n";
        }
        quiet = std::chrono::milliseconds(0);
        return sink.write(text->data(), text->size());
      },
      [&context, stream](bool) { context.hub.close(stream); });
}

// One entry that is not a text refuses the whole list, so a drop is never delivered in part. An
// empty array is accepted.
Result<std::vector<std::string>> read_drop(const std::string& body) {
  Result<JsonInput> parsed = parse_json_input(body);
  if (!parsed) return Result<std::vector<std::string>>::failure("body is not JSON: " + parsed.error());
  const json& root = parsed.value().root;
  const json* paths = root.is_object() && root.contains("paths") ? &root["paths"] : nullptr;
  if (paths == nullptr || !paths->is_array()) {
    return Result<std::vector<std::string>>::failure("body needs \"paths\", an array of texts");
  }
  std::vector<std::string> out;
  for (const json& path : *paths) {
    if (!path.is_string()) return Result<std::vector<std::string>>::failure("every path must be a text");
    out.push_back(path.get<std::string>());
  }
  return out;
}

void add_routes(httplib::Server& server, Context& context) {
  server.set_pre_routing_handler(
      [&context](const httplib::Request& req, httplib::Response& res) { return refuse_strangers(context, req, res); });

  server.Post(R"(/invoke/([^/]+))", [&context](const httplib::Request& req, httplib::Response& res) {
    answer_json(res, 200, invoke(context, req.matches[1], req.body));
  });
  server.Get("/events", [&context](const httplib::Request&, httplib::Response& res) { stream_events(context, res); });
  server.Get("/asset", [](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.get_param_value("path");
    const std::optional<std::string> bytes = read_thumbnail(path);
    if (!bytes) {
      res.status = 404;
      return;
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(*bytes, std::string(content_type_for(path)));
  });
  server.Post("/drop", [&context](const httplib::Request& req, httplib::Response& res) {
    Result<std::vector<std::string>> paths = read_drop(req.body);
    if (!paths) return answer_json(res, 400, answer_message(Answer::reject(paths.error())));
    const std::size_t reached = context.hub.deliver(drag_drop_message(paths.value(), {}));
    answer_json(res, 200, json{{"delivered", reached}});
  });
  server.Post("/emit", [&context](const httplib::Request& req, httplib::Response& res) {
    Result<JsonInput> parsed = parse_json_input(req.body);
    // The tests short-circuit: value() is reached only after a successful parse, and find() only
    // when the root is an object.
    const json* event = parsed && parsed.value().root.is_object() ? JsonView(parsed.value()).find("event") : nullptr;
    if (event == nullptr || !event->is_string()) {
      return answer_json(res, 400, answer_message(Answer::reject("body needs \"event\", a text")));
    }
    // The payload is optional; without it the event carries null.
    const json* payload = JsonView(parsed.value()).find("payload");
    const std::size_t reached = context.hub.deliver(event_message(event->get<std::string>(), payload ? *payload : json()));
    answer_json(res, 200, json{{"delivered", reached}});
  });
  // The library tries routes in the order they were added, so this catch-all must stay behind the
  // other GET routes or it would take /events and /asset.
  server.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    serve_page_file(req, res);
  });
}

}  // namespace

int serve_http(int port, int out_fd) {
  // The signals are taken by one thread that stops the server; every other thread, including
  // those started below, has them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);  // the terminal it ran in closed
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Context context;
  const std::optional<std::string> token = new_access_token();
  if (!token) {
    std::perror("klarvo-bridge: no random token");
    return 1;
  }
  context.token = *token;
  context.dispatcher = std::make_unique<Dispatcher>(context.hub, context.workers);

  BoundedServer server;
  // The rule keeps its own copy of the token, so context.token has to be filled in before this
  // line.
  server.set_lane_rule([token = context.token](std::string_view head) { return lane_for(head, token); });
  // The server writes an answer's head and body separately; without this the body waits for the
  // client's delayed acknowledgement (~40 ms), and answers of one drop can overtake each other.
  server.set_tcp_nodelay(true);
  add_routes(server, context);
  const std::optional<int> bound = server.bind_loopback(port);
  if (!bound) {
    std::fprintf(stderr, "klarvo-bridge: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  // With port 0 the real port is known only now, and the Host check compares against it, so it
  // must be stored before serve(). The socket already listens, so a client that connects as soon
  // as it reads the address waits in the backlog.
  context.port = *bound;
  if (!write_all(out_fd, "http://127.0.0.1:" + std::to_string(context.port) + "/?token=" + context.token + "\n")) {
    return 1;
  }

  int signal_number = 0;
  std::thread stopper([&] {
    // A stop signal that came before this thread existed stays pending, because it is blocked, and
    // is taken here.
    sigwait(&stop_signals, &signal_number);
    running_jobs().cancel_all();
    // Wakes the event streams so that their threads can finish. serve() waits for the request
    // threads before it returns, and a stream still open would hold it up.
    context.hub.shut_down();
    server.stop();
  });
  const bool served = server.serve();
  if (!served) {  // the listener failed on its own; wake the stopper thread
    // Sent to that thread itself, where the signal is blocked, so sigwait() receives it instead of
    // the process being ended.
    pthread_kill(stopper.native_handle(), SIGTERM);
  }
  // The join makes signal_number safe to read and ends the thread's use of the locals it captured
  // by reference.
  stopper.join();
  context.workers.wait_idle();
  // Tested before the signal number, which in this case may be the SIGTERM sent above and not one
  // from outside.
  if (!served) return 1;
  // SIGINT (2) gives 130 and SIGTERM (15) gives 143.
  return 128 + signal_number;  // the server stops only on a signal, and says which, as a Unix tool does
}

}  // namespace klarvo
