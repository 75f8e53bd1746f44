// A TLS server on 127.0.0.1 that offers h2 and http/1.1 by ALPN and prefers h2,
// as many real servers do. Arguments: certificate file, key file, a directory
// whose files it serves under /files/, and a log file that gets one JSON line
// per request: {"path", "version", "alpn"}. Prints its port once listening.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const http2 = require('node:http2');

const [certificate, key, directory, log] = process.argv.slice(2);
const piece = Buffer.alloc(64 * 1024, 'x');

// Ends the answer abruptly: a reset stream on h2, a closed socket on HTTP/1.1.
function cut(request) {
  if (request.httpVersion === '2.0') request.stream.close(http2.constants.NGHTTP2_INTERNAL_ERROR);
  else request.socket.destroy();
}

function endless(response) {
  const more = () => {
    while (response.write(piece)) {}
    response.once('drain', more);
  };
  more();
}

const routes = {
  '/tray': (request, response) => response.end('{"state":"green"}'),
  '/stall': () => {},
  '/stall-body': (request, response) => {
    response.writeHead(200, {'content-length': '100000'});
    response.write(piece.subarray(0, 1000));
  },
  '/cut': (request, response) => {
    response.writeHead(200, {'content-length': '100000'});
    response.write(piece.subarray(0, 1000), () => setTimeout(() => cut(request), 50));
  },
  '/cut-chunked': (request, response) => {
    response.writeHead(200);
    response.write(piece.subarray(0, 1000), () => setTimeout(() => cut(request), 50));
  },
  '/die': (request, response) => {
    response.writeHead(200, {'content-length': '100000'});
    response.write(piece.subarray(0, 1000), () => setTimeout(() => process.kill(process.pid, 'SIGKILL'), 50));
  },
  '/endless': (request, response) => {
    response.writeHead(200);
    endless(response);
  },
};

const server = http2.createSecureServer(
    {cert: fs.readFileSync(certificate), key: fs.readFileSync(key), allowHTTP1: true}, (request, response) => {
      const url = request.url;
      fs.appendFileSync(log, JSON.stringify({path: url, version: request.httpVersion, alpn: request.socket.alpnProtocol}) + '\n');
      if (url.startsWith('/files/')) {
        fs.readFile(path.join(directory, path.basename(url)), (error, data) => {
          if (error) {
            response.writeHead(404);
            response.end();
          } else {
            response.end(data);
          }
        });
        return;
      }
      const route = routes[url];
      if (route) return route(request, response);
      response.writeHead(404);
      response.end();
    });
server.on('error', (error) => {
  process.stderr.write(String(error) + '\n');
  process.exit(1);
});
server.listen(0, '127.0.0.1', () => process.stdout.write(server.address().port + '\n'));
// The test holds the other end of standard input: the server ends with it,
// also when the test is killed.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
